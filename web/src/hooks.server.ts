// The build renders the one page every route is served from; this puts the
// home grid's static cards into it (see bootCards.ts).
import type { Handle } from '@sveltejs/kit';
import { withBootCards } from '$lib/features/home/bootCards';

export const handle: Handle = ({ event, resolve }) =>
  resolve(event, { transformPageChunk: ({ html }) => withBootCards(html) });
