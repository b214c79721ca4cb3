// The World News view: the sky of one date for everyone, its planetary
// positions and the mundane aspects between the planets.
import { newsRequest, type NewsReply } from '$lib/features/news/newsRequest';

export const WORLD_NEWS_FIELDS = ['planetary_positions', 'mundane_aspects', 'ai_prompt'] as const;
export type WorldNewsData = NewsReply<(typeof WORLD_NEWS_FIELDS)[number]>;

export const getWorldNewsData = newsRequest(
  'calculate_world_news_data',
  'World News',
  'getWorldNewsData',
  WORLD_NEWS_FIELDS,
);

/** The view's data as the copy button and the chat receive it, without the native prompt. */
export function worldNewsReport(date: string, data: WorldNewsData): string {
  return [`=== WORLD NEWS: ${date} ===`, data.planetary_positions, 'MUNDANE ASPECTS', data.mundane_aspects].join('\n\n');
}

/** Positions and aspects are the view; without both there is nothing to read. */
export function hasWorldNews(data: WorldNewsData): boolean {
  return data.planetary_positions !== '' && data.mundane_aspects !== '';
}
