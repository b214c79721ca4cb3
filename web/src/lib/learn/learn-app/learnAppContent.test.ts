import { describe, expect, it } from 'vitest';
import { SUPPORTED_MODELS, type SupportedModel } from '$lib/features/ai-interaction/constants';
import { countWord, learnAppContent, LEARN_APP_CONTENT } from './learnAppContent';

// Each opens a paragraph, or a line inside one, in this order.
const LABELS = [
  'PURPOSE AND RATIONALE:',
  'THREE-PANE LAYOUT:',
  'NAVBAR:',
  'CATEGORIES AND VIEWS:',
  'Birth Data category:',
  'Insights category:',
  'Planners category:',
  'Financial category:',
  'Learn category:',
  'Utility screens:',
  'AI CHAT:',
  'AI MODELS:',
  'SYSTEM PROMPT STRUCTURE:',
  'SETTINGS:',
  'KEY BEHAVIORS:',
  'FEATURES YOU MIGHT NOT KNOW ABOUT:',
  'TIPS AND TRICKS:',
  'FREQUENTLY ASKED QUESTIONS:',
  'Q: Is my birth data sent to any server?',
  "Q: What happens if I don't know my birth time?",
  'Q: Can I use Nimbrel for events, not just people?',
  "Q: How do I change the AI's tone or style?",
  `Q: What's the difference between the ${countWord(SUPPORTED_MODELS.length)} AI models?`,
  'Q: Why does the chat reset when I switch views?',
  'Q: What is a void-of-course Moon?',
  'Q: How do I get transit alerts in my calendar?',
  'Q: What does the power rating mean in transit data?',
  "Q: Can I compare two people's charts?",
  'Q: What are minor objects and should I enable them?',
  'WHY EACH FEATURE MATTERS:',
];

const model = (id: string, name: string): SupportedModel => ({ id, shortName: name, displayName: `${name} – Maker – fast` });

describe('learnAppContent', () => {
  it('opens with the running version and keeps the labels at line starts, in order', () => {
    const text = learnAppContent('2.4.0');
    expect(text.split('\n')[0]).toBe('Nimbrel UI Guide — current as of v2.4.0');
    const lines = text.split('\n');
    const at = LABELS.map((label) => lines.findIndex((line) => line.startsWith(label)));
    expect(at).not.toContain(-1);
    expect([...at].sort((a, b) => a - b)).toEqual(at);
  });

  it('is paragraphs separated by single blank lines, of about the length the view was written for', () => {
    expect(LEARN_APP_CONTENT).not.toMatch(/\n{3}|^\s|\s$/);
    expect(LEARN_APP_CONTENT.split('\n\n').length).toBeGreaterThan(25);
    expect(LEARN_APP_CONTENT.length).toBeGreaterThan(21_000);
    expect(LEARN_APP_CONTENT.length).toBeLessThan(26_000);
  });

  it("speaks of what the user sees, never of the page's measures", () => {
    expect(LEARN_APP_CONTENT).not.toMatch(/\d+(\.\d+)?\s*-?\s*(pixels?|px|rem|em)\b/i);
    const layout = LEARN_APP_CONTENT.split('\n\n').find((p) => p.startsWith('THREE-PANE LAYOUT:'))!;
    expect(layout).toMatch(/collapsed to a narrow strip .*click the strip to open the pane again/);
  });

  it('counts and lists the models of the table it is given', () => {
    const text = learnAppContent('1.0.0', [model('a/one', 'Alpha'), model('openai/gpt-5.2', 'Beta'), model('c/three', 'Gamma')]);
    expect(text).toContain("Q: What's the difference between the three AI models?");
    expect(text).toContain('You can choose among three models');
    expect(text).toContain('1. Alpha – Maker – fast\n2. Beta – Maker – fast (the default)\n3. Gamma – Maker – fast\n');
    expect(text).not.toMatch(/\b(seven|eight) (AI )?models/);
  });

  it('says in the privacy answer that the chat and the remote engine send data away', () => {
    const answer = LEARN_APP_CONTENT.split('\n\n').find((p) => p.includes('Q: Is my birth data sent to any server?'))!;
    expect(answer).toMatch(/questions and the current view's data .* go to the AI model you chose/);
    expect(answer).toMatch(/Use Remote Engine is on .* chart requests.* go to the remote calculation engine/);
  });

  it.each([
    [8, 'eight'],
    [20, 'twenty'],
    [21, '21'],
  ])('writes %i as "%s"', (n, word) => {
    expect(countWord(n)).toBe(word);
  });
});
