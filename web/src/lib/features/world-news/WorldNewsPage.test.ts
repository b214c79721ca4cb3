// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import {
  WORLD_NEWS_DATA_DESCRIPTION as DESCRIPTION,
  WORLD_NEWS_FULL_REPORT_PROMPT_FUTURE as FUTURE,
  WORLD_NEWS_FULL_REPORT_PROMPT_PAST as PAST,
} from '$lib/features/ai-interaction/constants';
import {
  TODAY,
  button,
  newsPageCases,
  newsServiceCases,
  newsTestHooks,
  setupNewsPage,
  type NewsCase,
} from '$lib/features/news/newsCases';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import WorldNewsPage from './WorldNewsPage.svelte';
import { WORLD_NEWS_FIELDS, getWorldNewsData } from './worldNewsService';

const WORLD: NewsCase = {
  page: WorldNewsPage,
  request: getWorldNewsData,
  command: 'calculate_world_news_data',
  noun: 'World News',
  fields: WORLD_NEWS_FIELDS,
  withoutContent: ['mundane_aspects'],
};
const NO_DATA = 'No World News data available. Please wait for the data to load.';

newsTestHooks();

describe('getWorldNewsData', () => newsServiceCases(WORLD));

describe('WorldNewsPage', () => {
  newsPageCases(WORLD);

  const reply = {
    planetary_positions: 'Sun     Cap 24°58\'  House 10\nMoon    Leo  3°12\'  House 4',
    mundane_aspects: 'Sun  Tri  Mars    0°12\' +',
    ai_prompt: 'Read the sky.\nThen the news.',
  };
  const raw =
    `=== WORLD NEWS: ${TODAY} ===\n\n${reply.planetary_positions}\n\nMUNDANE ASPECTS\n\n${reply.mundane_aspects}`;

  it('shows the date, positions, aspects and native prompt in that order, and publishes the report with its prompt', async () => {
    const { container } = await setupNewsPage(WORLD, 'ann', { [WORLD.command]: reply });
    await screen.findByText(`=== WORLD NEWS: ${TODAY} ===`);
    const text = container.textContent ?? '';
    const order = [`WORLD NEWS: ${TODAY}`, 'Moon    Leo', 'MUNDANE ASPECTS', 'Sun  Tri  Mars', 'Read the sky.\nThen'];
    const at = order.map((part) => text.indexOf(part));
    expect(at.every((i) => i >= 0)).toBe(true);
    expect(at).toEqual([...at].sort((a, b) => a - b));

    const prompt = PAST.replaceAll('{date}', TODAY);
    expect(get(viewDataContent)).toBe('```\n' + raw + '\n\n' + DESCRIPTION + '\n```');
    expect(get(copyableContent)).toBe('```\n' + raw + '\n\n' + DESCRIPTION + '\n\n' + prompt + '\n```');
    expect(get(fullReportPrompt)).toBe(prompt);
    expect(DESCRIPTION).toContain('Greenwich');

    // A future date is asked about in the future form, with its own date.
    await fireEvent.click(button('Next'));
    await screen.findByText('=== WORLD NEWS: 2025-01-16 ===');
    expect(get(fullReportPrompt)).toBe(FUTURE.replaceAll('{date}', '2025-01-16'));
    expect(get(viewDataContent)).toContain('=== WORLD NEWS: 2025-01-16 ===');
  });

  it.each([
    ['no mundane aspects', { mundane_aspects: '' }],
    ['no planetary positions', { planetary_positions: '' }],
    ['neither', { mundane_aspects: '', planetary_positions: '' }],
  ])('with %s offers the no-data copy text and nothing for the chat', async (_what, change) => {
    const { runs } = await setupNewsPage(WORLD, 'ann', { [WORLD.command]: { ...reply, ...change } });
    await screen.findByText('No Data Available');
    expect(runs()).toHaveLength(1);
    expect([get(copyableContent), get(viewDataContent), get(fullReportPrompt)]).toEqual([NO_DATA, '', '']);
  });

  it('keeps the copy and chat texts of the last day shown through a failure', async () => {
    let failing = false;
    const { title } = await setupNewsPage(WORLD, 'ann', {
      [WORLD.command]: () => (failing ? Promise.reject('no sky today') : reply),
    });
    await waitFor(() => expect(title()).toBe(`=== WORLD NEWS: ${TODAY} ===`));
    const before = get(copyableContent);
    failing = true;
    await fireEvent.click(button('Previous'));
    await screen.findByText('no sky today');
    expect(title()).toBeNull();
    expect(get(copyableContent)).toBe(before);
  });
});
