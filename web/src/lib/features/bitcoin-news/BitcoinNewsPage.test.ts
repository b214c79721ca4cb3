// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import {
  BITCOIN_NEWS_DATA_DESCRIPTION as DESCRIPTION,
  BITCOIN_NEWS_FULL_REPORT_PROMPT_PAST as PAST,
} from '$lib/features/ai-interaction/constants';
import {
  TODAY,
  newsPageCases,
  newsServiceCases,
  newsTestHooks,
  setupNewsPage,
  type NewsCase,
} from '$lib/features/news/newsCases';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import BitcoinNewsPage from './BitcoinNewsPage.svelte';
import { BITCOIN_NEWS_FIELDS, getBitcoinNewsData } from './bitcoinNewsService';

const BITCOIN: NewsCase = {
  page: BitcoinNewsPage,
  request: getBitcoinNewsData,
  command: 'calculate_bitcoin_news_data',
  noun: 'Bitcoin News',
  fields: BITCOIN_NEWS_FIELDS,
  withoutContent: ['genesis_chart'],
};

newsTestHooks();

describe('getBitcoinNewsData', () => newsServiceCases(BITCOIN));

describe('BitcoinNewsPage', () => {
  newsPageCases(BITCOIN);

  const reply = {
    genesis_chart: 'Sun     Cap 13°  House 10',
    exact_transits: 'T.Sat  Sqr  N.Sun   3:40pm',
    long_term_transits: 'T.Plu  Con  N.Sun   until Mar 2026',
    mundane_aspects: 'Sun  Tri  Mars    0°12\' +',
    ai_prompt: 'Read the chart.\nThen the market.',
  };
  const rawOf = (r: typeof reply) =>
    `=== BITCOIN NEWS: ${TODAY} ===\n\nEXACT TRANSITS\n\n${r.exact_transits}\n\nLONG-TERM TRANSITS\n\n` +
    `${r.long_term_transits}\n\nMUNDANE ASPECTS\n\n${r.mundane_aspects}\n\nNatal Chart for Bitcoin Genesis\n\n` +
    r.genesis_chart;

  // Every reply is handed out, even one that leaves the page without content.
  it.each([
    ['a full reply', {}, true],
    ['no exact transits', { exact_transits: '' }, true],
    ['no genesis chart', { genesis_chart: '' }, false],
  ])('with %s publishes the framed report and its prompt', async (_what, change, shown) => {
    const answer = { ...reply, ...change };
    await setupNewsPage(BITCOIN, 'ann', { [BITCOIN.command]: answer });
    await screen.findByText(shown ? `=== BITCOIN NEWS: ${TODAY} ===` : 'No Data Available');
    const raw = rawOf(answer);
    const prompt = PAST.replaceAll('{date}', TODAY);
    expect(get(viewDataContent)).toBe('```\n' + raw + '\n\n' + DESCRIPTION + '\n```');
    expect(get(copyableContent)).toBe('```\n' + raw + '\n\n' + DESCRIPTION + '\n\n' + prompt + '\n```');
    expect(get(fullReportPrompt)).toBe(prompt);
  });

  it('shows transits, aspects, genesis chart and native prompt in that order', async () => {
    const { container } = await setupNewsPage(BITCOIN, 'ann', { [BITCOIN.command]: reply });
    await screen.findByText(`=== BITCOIN NEWS: ${TODAY} ===`);
    const text = container.textContent ?? '';
    const order = [
      `BITCOIN NEWS: ${TODAY}`, 'EXACT TRANSITS', 'T.Sat  Sqr', 'LONG-TERM TRANSITS', 'T.Plu  Con',
      'MUNDANE ASPECTS', 'Sun  Tri  Mars', 'Sun     Cap 13°', 'Read the chart.\nThen',
    ];
    const at = order.map((part) => text.indexOf(part));
    expect(at.every((i) => i >= 0)).toBe(true);
    expect(at).toEqual([...at].sort((a, b) => a - b));
  });

  it.each([
    ['exact_transits', 'No exact transits data available'],
    ['long_term_transits', 'No long-term transits data available'],
    ['mundane_aspects', 'No mundane aspects data available'],
    ['ai_prompt', 'No AI prompt available'],
  ])('with an empty %s still shows the content, with "%s" in its place', async (field, note) => {
    const { container, title } = await setupNewsPage(BITCOIN, 'ann', { [BITCOIN.command]: { ...reply, [field]: '' } });
    await screen.findByText(note);
    expect(title()).toBe(`=== BITCOIN NEWS: ${TODAY} ===`);
    expect(container.textContent).toContain(reply.genesis_chart);
  });
});
