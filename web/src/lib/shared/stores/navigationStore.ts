// The path of the current address, for components that only care about the
// path. Read it inside a $derived: the string compares equal when only the
// query or hash changes, so nothing downstream re-runs for those.
//
// It comes from the router's page state, which the router sets in the same
// step as it hands over the new route's page. The page store of
// '$app/stores' tells its subscribers only after the new page has mounted
// and run its effects: in between, a page that publishes its report or its
// chat hint met a frame still showing the previous view (its help, title and
// chat greeting), and the half-old, half-new update left the frame dead.
import { page } from '$app/state';

export function currentPath(): string {
  return page.url.pathname;
}
