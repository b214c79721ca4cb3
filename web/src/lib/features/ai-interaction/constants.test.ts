import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  AI_CUSTOM_INSTRUCTIONS_CONTENT,
  BITCOIN_NEWS_DATA_DESCRIPTION,
  BITCOIN_NEWS_FULL_REPORT_PROMPT_FUTURE,
  BITCOIN_NEWS_FULL_REPORT_PROMPT_PAST,
  DAILY_PLANNER_DATA_DESCRIPTION,
  MERCURY_RETRO_DATA_DESCRIPTION,
  PERSONALITY_DATA_DESCRIPTION,
  PERSONALITY_FULL_REPORT_PROMPT,
  RELATIONSHIP_FULL_REPORT_PROMPT,
  SUPPORTED_MODELS,
  WEEKLY_PLANNER_DATA_DESCRIPTION,
  WORLD_NEWS_DATA_DESCRIPTION,
  WORLD_NEWS_FULL_REPORT_PROMPT_FUTURE,
  WORLD_NEWS_FULL_REPORT_PROMPT_PAST,
  getFullReportPromptWithDate,
  getMaxTokensForModel,
  getModelShortName,
  getSuggestedQuestions,
  getViewGreeting,
  getViewPrompts,
  personalityPrompts,
} from './constants';
import { features } from '$lib/shared/featureRegistry';

afterEach(() => {
  vi.useRealTimers();
});

describe('models', () => {
  it.each([
    ['x-ai/grok-4.1-fast', 16384],
    ['google/gemini-3.1-pro-preview', 16384],
    ['google/gemini-3-flash-preview', 16384],
    ['openai/gpt-5.2', 32768],
    ['vendor/unknown-model', 32768],
  ])('%s may ask for %i tokens', (id, max) => {
    expect(getMaxTokensForModel(id)).toBe(max);
  });

  it('names a model by its short name, and an unknown one by its identifier', () => {
    expect(getModelShortName('anthropic/claude-opus-4.6')).toBe('Claude Opus 4.6');
    expect(getModelShortName('vendor/unknown-model')).toBe('vendor/unknown-model');
  });

  it('lists the default model first and joins every display name with spaced en dashes', () => {
    expect(SUPPORTED_MODELS[0].id).toBe('openai/gpt-5.2');
    expect(SUPPORTED_MODELS.map((m) => m.id)).toHaveLength(8);
    for (const m of SUPPORTED_MODELS) {
      const parts = m.displayName.split(' – ');
      expect(parts, m.displayName).toHaveLength(3);
      expect(parts.every((p) => p.trim() === p && p !== '')).toBe(true);
    }
    expect(SUPPORTED_MODELS.find((m) => m.id === 'x-ai/grok-4.1-fast')!.displayName).toMatch(
      /^Grok 4\.1 Fast – xAI – .*opinionated/,
    );
  });
});

describe('built-in custom instructions', () => {
  it('keeps its fixed sentences and bullet lists', () => {
    const paragraphs = AI_CUSTOM_INSTRUCTIONS_CONTENT.split('\n\n');
    expect(paragraphs).toHaveLength(6);
    expect(paragraphs[0].endsWith('Avoid the following:')).toBe(true);
    expect(paragraphs[1].split('\n').every((l) => l.startsWith('• '))).toBe(true);
    expect(paragraphs[1].split('\n')).toHaveLength(4);
    expect(paragraphs[2]).toBe('Instead, use a neutral, informative tone. Focus on:');
    expect(paragraphs[3].split('\n')).toHaveLength(5);
    expect(paragraphs[3].split('\n').every((l) => l.startsWith('• '))).toBe(true);
    expect(paragraphs[4]).toBe('Structure any planner forecast by timeline or topic (e.g., career, relationships, health).');
    expect(paragraphs[5]).toBe(
      "Adapt terminology and vocabulary to the user's knowledge level as specified in the following instructions.",
    );
  });
});

describe('suggested questions', () => {
  it.each([
    ['weekly-planner', 'How does 2027-01-05 differ from other days in the week?'],
    ['quarterly-planner', 'How does the week beginning 2027-01-05 differ from other weeks in the quarter?'],
  ])('%s names the local date of the moment it is asked', (view, opening) => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2027, 0, 5, 23, 59));
    expect(getSuggestedQuestions(view)[0].startsWith(opening)).toBe(true);
    // A window left open past midnight asks about the new day.
    vi.setSystemTime(new Date(2027, 0, 6, 0, 1));
    expect(getSuggestedQuestions(view)[0]).toContain('2027-01-06');
  });

  it.each([
    ['weekly-planner', '=== WEEKLY PLANNER: 2027-02-08 - 2027-02-14 ===\nChart for: Ada'],
    ['quarterly-planner', '=== QUARTERLY PLANNER: 2027-02-01 - 2027-04-30 ===\n'],
  ])('%s names a day of the period its report shows, never today outside it', (view, report) => {
    vi.useFakeTimers();
    // Today lies before, inside, on the last day of and after the period.
    const days: [Date, string][] = [
      [new Date(2027, 0, 5, 12), report.match(/PLANNER: (\S+)/)![1]],
      [new Date(2027, 1, 10, 12), '2027-02-10'],
      [new Date(2027, 1, 14, 23, 59), '2027-02-14'],
      [new Date(2027, 5, 1, 12), report.match(/PLANNER: (\S+)/)![1]],
    ];
    for (const [now, day] of days) {
      vi.setSystemTime(now);
      const question = getSuggestedQuestions(view, report)[0];
      expect(question, now.toString()).toContain(` ${day} `);
      expect(question.match(/\d{4}-\d{2}-\d{2}/g)).toEqual([day]);
    }
    vi.useRealTimers();
  });

  it('quotes "bad astrology" with curly quotes', () => {
    expect(getSuggestedQuestions('daily-planner')[0]).toContain('any “bad astrology,” like Moon VOC');
  });

  it('gives three questions for every view with a chat pane and none for an unknown view', () => {
    for (const f of features.filter((f) => f.hasChatPane)) {
      expect(getSuggestedQuestions(f.key), f.key).toHaveLength(3);
    }
    expect(getSuggestedQuestions('ai-instructions')).toHaveLength(3);
    expect(getSuggestedQuestions('no-such-view')).toEqual([]);
    expect(getSuggestedQuestions('toString')).toEqual([]);
  });
});

describe('greetings and view prompts', () => {
  it('greets only the learn views with their own text', () => {
    expect(getViewGreeting('learn-app')).toEqual({
      textBefore: 'I can see data for ',
      boldText: 'Learn About the App',
      textAfter: '. Ask any questions about how to use Nimbrel, for example:',
      showFullReport: false,
    });
    expect(getViewGreeting('learn-astrology')?.boldText).toBe('Learn Astrology');
    expect(getViewGreeting('personality')).toBeUndefined();
  });

  it.each(['learn-app', 'learn-astrology', 'ai-instructions', 'no-such-view'])('%s has no data description or prompt', (view) => {
    expect(getViewPrompts(view)).toEqual({ dataDescription: '', fullReportPrompt: '' });
  });

  it('gives every chart and planner view a description and a prompt, the news views their past form', () => {
    for (const f of features.filter((f) => f.hasChatPane && !f.key.startsWith('learn-'))) {
      const p = getViewPrompts(f.key);
      expect(p.dataDescription, f.key).not.toBe('');
      expect(p.fullReportPrompt, f.key).not.toBe('');
    }
    expect(getViewPrompts('world-news')).toEqual({
      dataDescription: WORLD_NEWS_DATA_DESCRIPTION,
      fullReportPrompt: WORLD_NEWS_FULL_REPORT_PROMPT_PAST,
    });
  });
});

describe('what the texts say of their reports', () => {
  // Each claim below was once made of a report that never holds it.
  it.each([
    ['the Mercury year', MERCURY_RETRO_DATA_DESCRIPTION, /\bsigns?\b/i],
    ['the natal chart', PERSONALITY_DATA_DESCRIPTION, /dignit|sign, house/i],
    ['the natal chart of unknown time', personalityPrompts(true).dataDescription, /dignit/i],
    ['the week', WEEKLY_PLANNER_DATA_DESCRIPTION, /planetary positions|house ingress|natal planet, exact time, and whether/i],
    ['the day', DAILY_PLANNER_DATA_DESCRIPTION, /planetary positions|Moon phases|Transits are listed with their exact times/i],
    ['Bitcoin', BITCOIN_NEWS_DATA_DESCRIPTION, /\(2\) exact transits/i],
  ])('the description of %s claims nothing the report lacks', (_name, text, claim) => {
    expect(text).not.toMatch(claim);
  });

  it('has the natal texts of an unknown birth time ask for no Ascendant and no houses', () => {
    const { dataDescription, fullReportPrompt } = personalityPrompts(true);
    for (const text of [dataDescription, fullReportPrompt]) {
      const mentions = [...text.matchAll(/\b(Ascendant|houses?|house cusps)\b/g)];
      expect(mentions.length, text).toBeGreaterThan(0);
      for (const m of mentions) expect(text.slice(m.index! - 3, m.index), text).toBe('no ');
    }
    expect(fullReportPrompt).not.toContain('Big Three');
    expect(personalityPrompts(false).fullReportPrompt).toBe(PERSONALITY_FULL_REPORT_PROMPT);
  });

  // The relationship report ends with its own instruction block; the full
  // prompt must weigh the same houses in each domain, or the assistant is
  // told two different things about one chart.
  it.each([
    [1, 'Romantic attraction', ['5th', '7th', '8th'], 'Sun–Moon and Venus–Mars contacts in either direction'],
    [2, 'Potential for a long-lasting relationship', ['4th', '7th', '8th'], 'contacts to the lunar nodes'],
    [3, 'Sources of conflict', [], 'only when house overlays are present, house-based conflict'],
    [4, 'Mutual support and growth', ['1st', '4th', '7th', '9th', '11th'], 'stabilising Saturn patterns'],
  ])("relationship domain %i (%s) weighs the report block's houses", (n, title, houses, weighs) => {
    const line = RELATIONSHIP_FULL_REPORT_PROMPT.split('\n').find((l) => l.startsWith(`${n}. `)) ?? '';
    expect(line.startsWith(`${n}. ${title}`), line).toBe(true);
    expect(line.match(/\b\d+(st|nd|rd|th)\b/g) ?? []).toEqual(houses);
    expect(line).toContain(weighs);
  });
});

describe('world news texts', () => {
  // The engine's orb sign is only the side of exact; the listing's marks carry the motion.
  it.each([
    ['data description', WORLD_NEWS_DATA_DESCRIPTION],
    ['past prompt', WORLD_NEWS_FULL_REPORT_PROMPT_PAST],
    ['future prompt', WORLD_NEWS_FULL_REPORT_PROMPT_FUTURE],
  ])('%s reads the motion from the (applying) and (separating) marks', (_name, text) => {
    expect(text).not.toMatch(/(applying|separating) \([+-]\)/);
    expect(text).toContain('(applying)');
    expect(text).toContain('(separating)');
    expect(text).toContain('narrower (-) or wider (+) than exact');
  });

  it('has the prompts list easing concerns by separating aspects and building ones by applying aspects', () => {
    for (const prompt of [WORLD_NEWS_FULL_REPORT_PROMPT_PAST, WORLD_NEWS_FULL_REPORT_PROMPT_FUTURE]) {
      expect(prompt).toContain('3. Concerns that may be easing, shown by aspects marked (separating).');
      expect(prompt).toContain('4. Concerns that may be building, shown by aspects marked (applying).');
    }
  });
});

describe('getFullReportPromptWithDate', () => {
  const today = '2027-03-10';
  const freeze = () => {
    vi.useFakeTimers();
    // Late in the local day: a comparison in UTC or with the time of day would tip over.
    vi.setSystemTime(new Date(2027, 2, 10, 23, 30));
  };

  it('with a date after today gives the future form, with the date where it has a place', () => {
    freeze();
    const world = getFullReportPromptWithDate('world-news', '2027-03-11');
    expect(world).toBe(WORLD_NEWS_FULL_REPORT_PROMPT_FUTURE);
    const bitcoin = getFullReportPromptWithDate('bitcoin-news', '2027-03-11');
    expect(bitcoin).toBe(BITCOIN_NEWS_FULL_REPORT_PROMPT_FUTURE.replaceAll('{date}', '2027-03-11'));
    expect(bitcoin).toContain('- BULL CASE:');
    expect(bitcoin).not.toContain('search the web');
  });

  it.each([
    ['world-news', WORLD_NEWS_FULL_REPORT_PROMPT_PAST],
    ['bitcoin-news', BITCOIN_NEWS_FULL_REPORT_PROMPT_PAST],
  ])('%s for today or earlier gives the past form with the date in both places', (view, past) => {
    freeze();
    for (const date of [today, '2026-12-31']) {
      const prompt = getFullReportPromptWithDate(view, date);
      expect(prompt).not.toContain('{date}');
      expect(prompt.split(date)).toHaveLength(3);
      expect(prompt).toBe(past.replaceAll('{date}', date));
      expect(prompt.startsWith('==================\n\n')).toBe(true);
    }
  });

  it('leaves other views and calls without a date as the table has them', () => {
    freeze();
    expect(getFullReportPromptWithDate('personality', '2030-01-01')).toBe(PERSONALITY_FULL_REPORT_PROMPT);
    expect(getFullReportPromptWithDate('world-news')).toBe(WORLD_NEWS_FULL_REPORT_PROMPT_PAST);
    expect(getFullReportPromptWithDate('learn-app', today)).toBe('');
  });
});
