// The home page's cards, in display order. Each leads to a view of the
// feature registry and takes its path from there, so a card can never point
// at a route the application does not have.
import { features } from '$lib/shared/featureRegistry';

export type HomeCardType = 'static' | 'moon-voc' | 'mercury-retro';

export interface HomeCard {
  key: string;
  label: string;
  path: string;
  description: string;
  /** Border colour in light mode. */
  borderColor: string;
  /** Border colour in dark mode. */
  darkBorderColor: string;
  type: HomeCardType;
}

/** How a live card looks after asking for its status. */
export interface LiveCardStatus {
  state: 'active' | 'soon' | 'normal';
  borderColor: string;
  darkBorderColor: string;
  /** Spans both columns of the card's room (a period running or close). */
  wide: boolean;
  /** The background pulses. */
  alert: boolean;
  /** The status line; empty shows none. */
  statusText: string;
}

const PURPLE = ['#8b5cf6', '#a78bfa'] as const;
const GREEN = ['#22c55e', '#4ade80'] as const;
const ROSE = ['#f43f5e', '#fb7185'] as const;
const YELLOW = ['#eab308', '#facc15'] as const;
const BLUE = ['#3b82f6', '#60a5fa'] as const;
const SLATE = ['#64748b', '#94a3b8'] as const;
const GREY = ['#9ca3af', '#6b7280'] as const;

/**
 * One place in the home grid: a card of its own, or the row the live cards
 * share. That row gives each live card two columns whether it spans them or
 * not, so a card that widens for its news moves no other card.
 */
export type HomeGridItem = { kind: 'card'; card: HomeCard } | { kind: 'live'; cards: HomeCard[] };

/** `cards` in order, each run of live cards gathered into a row of its own. */
export function homeGridItems(cards: readonly HomeCard[]): HomeGridItem[] {
  const items: HomeGridItem[] = [];
  for (const card of cards) {
    const last = items.at(-1);
    if (card.type === 'static') items.push({ kind: 'card', card });
    else if (last?.kind === 'live') last.cards.push(card);
    else items.push({ kind: 'live', cards: [card] });
  }
  return items;
}

function pathOf(featureKey: string): string {
  const feature = features.find((f) => f.key === featureKey);
  if (!feature) throw new Error(`No view "${featureKey}" for a home card`);
  return feature.path;
}

function card(
  key: string,
  featureKey: string,
  label: string,
  description: string,
  [borderColor, darkBorderColor]: readonly [string, string],
  type: HomeCardType = 'static',
): HomeCard {
  return { key, label, path: pathOf(featureKey), description, borderColor, darkBorderColor, type };
}

export const homeCards: readonly HomeCard[] = Object.freeze([
  card('about-app', 'learn-app', 'About the App',
    "Use Nimbrel to calculate astrological data so AI can give expert interpretations. Here's how to use it.", PURPLE),
  card('using-menus', 'learn-app', 'Using the Menus',
    'Learn what you can do with the menus in the top navigation bar.', PURPLE),
  card('enter-birth-data', 'enter-birth-data', 'Enter Birth Data',
    'A first step! Enter birth data for insights and just-for-you planners.', GREEN),
  card('bad-astrology', 'daily-planner', 'See "Bad Astrology" Times',
    'Check the Daily Planner for Moon VOC or Mercury Retrograde times.', ROSE),
  card('moon-voc', 'moon-voc', 'Moon VOC Planner',
    'Things "go wrong" when the Moon is Void of Course. Get alerts here.', YELLOW, 'moon-voc'),
  card('mercury-retro', 'mercury-retro', 'Mercury Retro Planner',
    'Communication is disrupted when Mercury appears to move backward in the sky. Find out when.', BLUE,
    'mercury-retro'),
  card('daily-planner', 'daily-planner', 'Daily Planner',
    'Plan your day, and avoid trouble, making the best use of astrological influences.', GREEN),
  card('weekly-planner', 'weekly-planner', 'Weekly Planner',
    'What are the best days and worst days in the coming week?', BLUE),
  card('quarterly-planner', 'quarterly-planner', 'Quarterly Planner',
    'Get the big picture for the next three months.', BLUE),
  card('travel-planner', 'travel-planner', 'Travel Planner',
    'Find the best times and worst times for travel.', BLUE),
  card('personality', 'personality', 'Personality',
    'Who are you, really? AI gives deep, thoughtful analysis, based on your birth chart data.', GREEN),
  card('relationship', 'relationship', 'Relationship',
    "What's going on in your relationships? Get an overview and ask questions for deep insights.", BLUE),
  card('world-news', 'world-news', 'World News',
    "What's showing up in the world and how it aligns with astrological influences.", SLATE),
  card('bitcoin-news', 'bitcoin-news', 'Bitcoin News',
    "What's happening with Bitcoin, based on the Bitcoin genesis chart and current planetary alignments.", SLATE),
  card('settings', 'settings', 'Settings',
    'Maybe astrology terminology is confusing? You can turn it off here.', GREY),
  card('ai-instructions', 'ai-instructions', 'AI Custom Instructions',
    'Want to be an astrology prompt expert? Customize how the AI assistant interprets your astrological data.', GREY),
  card('learn-astrology', 'learn-astrology', 'Learn Astrology',
    'Astrology can seem too technical but you can learn it all by asking questions here.', PURPLE),
]);

/** The home grid's places, in display order. */
export const homeCardItems: readonly HomeGridItem[] = Object.freeze(homeGridItems(homeCards));
