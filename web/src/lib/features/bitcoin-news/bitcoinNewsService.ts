// The Bitcoin News view: the sky of one date against the chart of the
// network's genesis block, its exact and long-term transits and the day's
// mundane aspects.
import { newsRequest, type NewsReply } from '$lib/features/news/newsRequest';

export const BITCOIN_NEWS_FIELDS = [
  'genesis_chart',
  'exact_transits',
  'long_term_transits',
  'mundane_aspects',
  'ai_prompt',
] as const;
export type BitcoinNewsData = NewsReply<(typeof BITCOIN_NEWS_FIELDS)[number]>;

export const getBitcoinNewsData = newsRequest(
  'calculate_bitcoin_news_data',
  'Bitcoin News',
  'getBitcoinNewsData',
  BITCOIN_NEWS_FIELDS,
);

/** The view's data as the copy button and the chat receive it, without the native prompt. */
export function bitcoinNewsReport(date: string, data: BitcoinNewsData): string {
  return [
    `=== BITCOIN NEWS: ${date} ===`,
    'EXACT TRANSITS',
    data.exact_transits,
    'LONG-TERM TRANSITS',
    data.long_term_transits,
    'MUNDANE ASPECTS',
    data.mundane_aspects,
    'Natal Chart for Bitcoin Genesis',
    data.genesis_chart,
  ].join('\n\n');
}

/** The genesis chart is what every other section is read against. */
export function hasBitcoinNews(data: BitcoinNewsData): boolean {
  return data.genesis_chart !== '';
}
