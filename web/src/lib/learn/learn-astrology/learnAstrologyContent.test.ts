import { describe, expect, it } from 'vitest';
import { LEARN_ASTROLOGY_CONTENT, learnAstrologyContent, releaseLine } from './learnAstrologyContent';

// Headings stand alone as paragraphs; the others open their paragraph.
const HEADINGS = ['LEVEL 1 — FOUNDATIONS', 'LEVEL 2 — CHART INTERPRETATION', 'LEVEL 3 — PREDICTIVE TECHNIQUES', 'LEVEL 4 — SPECIALIZED TOPICS'];
const LABELS = [
  'LEVEL 1 — FOUNDATIONS',
  'The Birth Chart (Natal Chart):',
  'The 12 Zodiac Signs:',
  'The 10 Planets:',
  'The 12 Houses:',
  'LEVEL 2 — CHART INTERPRETATION',
  'Planets in Signs:',
  'Planets in Houses:',
  'The Ascendant (Rising Sign):',
  'The Midheaven (MC):',
  'Aspects:',
  'Aspect Patterns:',
  'LEVEL 3 — PREDICTIVE TECHNIQUES',
  'Transits:',
  'Transit Interpretation:',
  'Void-of-Course Moon:',
  'Mercury Retrograde:',
  'Lunar Phases:',
  'Eclipse Seasons:',
  'LEVEL 4 — SPECIALIZED TOPICS',
  'Synastry:',
  'Mundane Astrology:',
  'Electional Astrology:',
  'House Systems:',
  'NIMBREL FEATURE MAPPING:',
];

describe('learnAstrologyContent', () => {
  it("opens with the running version's release line, then its paragraphs in order", () => {
    const paragraphs = learnAstrologyContent('1.2.3').split('\n\n');
    expect(paragraphs[0]).toBe('Astrology Learning Roadmap — current as of v1.2.x');
    expect(paragraphs.slice(1).map((p) => LABELS.find((l) => p.startsWith(l)))).toEqual(LABELS);
    for (const heading of HEADINGS) expect(paragraphs).toContain(heading);
  });

  it('is of about the length the view was written for', () => {
    expect(LEARN_ASTROLOGY_CONTENT.length).toBeGreaterThan(10_000);
    expect(LEARN_ASTROLOGY_CONTENT.length).toBeLessThan(12_500);
  });

  it.each([
    ['0.9.1', '0.9.x'],
    ['10.20', '10.20.x'],
    ['dev', 'dev'],
  ])('names the release line of %s as %s', (version, line) => {
    expect(releaseLine(version)).toBe(line);
  });
});
