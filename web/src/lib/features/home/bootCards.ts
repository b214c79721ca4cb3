// The home grid's cards as plain markup, for the page's static first screen
// (app.html): a returning user's window paints them before any code runs.
// The markup is the grid's own (the same elements and classes as
// FeatureCard draws) and its looks are the grid's own stylesheet, put into
// the page, so that the two cannot drift apart. Only what never changes is
// in it: each card's title, text, link and colours, and the room a live
// card keeps for its status and its width, which are the selected person's
// and the moment's and come later into that room.
import { homeCards, homeGridItems, type HomeCard } from './homeCardData';
import homeCardsCss from './components/homeCards.css?raw';

/** Where app.html takes the cards. */
export const BOOT_CARDS_PLACEHOLDER = '<!--boot-cards-->';
/** Where app.html takes the grid's stylesheet (inside its style element). */
export const BOOT_CARD_STYLES_PLACEHOLDER = '/*boot-card-styles*/';

const escapes: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const escape = (text: string) => text.replace(/[&<>"']/g, (c) => escapes[c]);

const link = (card: HomeCard) =>
  `<a class="boot-card feature-card" href="${escape(card.path)}" tabindex="-1" ` +
  `style="--card-border: ${escape(card.borderColor)}; --card-border-dark: ${escape(card.darkBorderColor)}">` +
  `<span class="label">${escape(card.label)}</span>` +
  `<span class="description">${escape(card.description)}</span>` +
  (card.type === 'static' ? '' : '<span class="status-room"></span>') +
  `</a>`;

// A live card's room as LiveFeatureCard draws it: the unseen plain copy
// that holds its height, then the card.
const room = (card: HomeCard) =>
  `<div class="live-room"><span class="feature-card live-ghost" aria-hidden="true">` +
  `<span class="label">${escape(card.label)}</span>` +
  `<span class="description">${escape(card.description)}</span>` +
  `<span class="status-room"></span></span>${link(card)}</div>`;

/** The cards in display order, as the grid's links draw them, the live ones in their row. */
export function bootCardsMarkup(cards: readonly HomeCard[] = homeCards): string {
  return homeGridItems(cards)
    .map((item) =>
      item.kind === 'card' ? link(item.card) : `<div class="live-cards">${item.cards.map(room).join('')}</div>`,
    )
    .join('');
}

/** `html` with the cards and their stylesheet in place of the placeholders (once each). */
export function withBootCards(html: string): string {
  return html
    .replace(BOOT_CARD_STYLES_PLACEHOLDER, () => homeCardsCss)
    .replace(BOOT_CARDS_PLACEHOLDER, () => bootCardsMarkup());
}
