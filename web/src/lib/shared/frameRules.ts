// The root layout's decisions, kept apart from the component so they can be
// checked on their own: which arrangement a path gets, what the chat is told
// about the view, when a new conversation starts and what a view change
// records.
import type { Feature, Layout } from './featureRegistry';

export interface ViewContext {
  viewType: string;
  viewData: string;
  viewLabel: string;
}

export function arrangementFor(feature: Feature | undefined): Layout {
  return feature?.layout ?? 'single';
}

export function buildViewContext(feature: Feature | undefined, viewData: string | null | undefined): ViewContext {
  return {
    viewType: feature?.key ?? 'unknown',
    viewData: viewData ?? '',
    viewLabel: feature?.label ?? 'View',
  };
}

export interface ConversationContext {
  pathname: string;
  personId: string | null;
  viewData: string;
}

export const NO_CONTEXT: ConversationContext = Object.freeze({ pathname: '', personId: null, viewData: '' });

/**
 * Whether a change of path, person or view data starts a new chat
 * conversation. The first evaluation after start never does; clearing the
 * data alone never does; a view without chat never does, but its context is
 * still remembered so that returning to a chat view counts as a change.
 */
export function startsNewConversation(
  previous: ConversationContext,
  current: ConversationContext,
  hasChatPane: boolean,
): boolean {
  const viewChanged = current.pathname !== previous.pathname;
  const personChanged = current.personId !== previous.personId;
  const dataChanged = current.viewData !== previous.viewData && current.viewData !== '';
  const hadContext = previous.pathname !== '' || previous.personId !== null;
  return hasChatPane && hadContext && (viewChanged || personChanged || dataChanged);
}

/** The `view` field of `view_loaded`: the path without its "/", or "home". */
export function viewNameForPath(path: string): string {
  const name = path.startsWith('/') ? path.slice(1) : path;
  return name === '' ? 'home' : name;
}
