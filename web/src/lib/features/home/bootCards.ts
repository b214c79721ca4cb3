// The home grid's cards as plain markup, for the page's static first screen
// (app.html): a returning user's window paints them before any code runs.
// Only what never changes is in it: each card's title, text, link and
// colours. A live card's status is the selected person's and the moment's,
// so it is left out: the application's first frame shows the same plain
// cards until the statuses come.
import { homeCards, type HomeCard } from './homeCardData';

/** Where app.html takes the cards. */
export const BOOT_CARDS_PLACEHOLDER = '<!--boot-cards-->';

const escapes: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const escape = (text: string) => text.replace(/[&<>"']/g, (c) => escapes[c]);

/** The cards in display order, as the grid's links draw them. */
export function bootCardsMarkup(cards: readonly HomeCard[] = homeCards): string {
  return cards
    .map(
      (card) =>
        `<a class="boot-card" href="${escape(card.path)}" tabindex="-1" ` +
        `style="--card-border: ${escape(card.borderColor)}; --card-border-dark: ${escape(card.darkBorderColor)}">` +
        `<span class="label">${escape(card.label)}</span>` +
        `<span class="description">${escape(card.description)}</span></a>`,
    )
    .join('');
}

/** `html` with the cards in place of the placeholder (once). */
export function withBootCards(html: string): string {
  return html.replace(BOOT_CARDS_PLACEHOLDER, () => bootCardsMarkup());
}
