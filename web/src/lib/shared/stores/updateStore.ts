// What the last update check found and whether the user waved the banner
// away. Nothing here is saved: every launch starts empty.
import { derived, get, writable, type Readable } from 'svelte/store';
import { checkForUpdatesSilent, checkForUpdatesVerbose, type UpdateInfo } from '$lib/services/updateService';
import { failureText } from '$lib/shared/utils/failure';

export interface UpdateState {
  /** A silent check has finished. */
  silentCheckComplete: boolean;
  /** The last check found an update. */
  updateAvailable: boolean;
  /** The update found by the last check. */
  updateInfo: UpdateInfo | null;
  /** The user dismissed the banner in this run of the application. */
  dismissed: boolean;
  /** The message of the last failed check. */
  error: string | null;
  /** A check is in progress. */
  isChecking: boolean;
}

export const RELEASE_NOTES_PREVIEW_LENGTH = 100;
export const NO_RELEASE_NOTES = 'A new version is available with improvements and bug fixes.';

function initialState(): UpdateState {
  return {
    silentCheckComplete: false,
    updateAvailable: false,
    updateInfo: null,
    dismissed: false,
    error: null,
    isChecking: false,
  };
}

const state = writable<UpdateState>(initialState());

export const updateStore: Readable<UpdateState> = { subscribe: state.subscribe };
export const shouldShowUpdateBanner: Readable<boolean> = derived(state, (s) => s.updateAvailable && !s.dismissed);
export const updateInfo: Readable<UpdateInfo | null> = derived(state, (s) => s.updateInfo);

/** Runs a silent check and keeps its result, unless a check is already running. Never fails. */
export async function checkForUpdatesSilently(): Promise<void> {
  if (get(state).isChecking) return;
  state.update((s) => ({ ...s, isChecking: true, error: null }));
  try {
    const found = await checkForUpdatesSilent();
    state.update((s) => ({
      ...s,
      silentCheckComplete: true,
      updateAvailable: found !== null,
      updateInfo: found,
      isChecking: false,
      error: null,
    }));
  } catch (failure) {
    state.update((s) => ({
      ...s,
      silentCheckComplete: true,
      updateAvailable: false,
      updateInfo: null,
      isChecking: false,
      error: failureText(failure),
    }));
  }
}

/**
 * Runs a check the user asked for: clears a dismissal, keeps the result and
 * returns it; a failure is kept in `error` and passed on.
 */
export async function checkForUpdatesManually(): Promise<UpdateInfo | null> {
  state.update((s) => ({ ...s, dismissed: false, isChecking: true, error: null }));
  try {
    const found = await checkForUpdatesVerbose();
    state.update((s) => ({ ...s, updateAvailable: found !== null, updateInfo: found, isChecking: false, error: null }));
    return found;
  } catch (failure) {
    state.update((s) => ({
      ...s,
      updateAvailable: false,
      updateInfo: null,
      isChecking: false,
      error: failureText(failure),
    }));
    throw failure;
  }
}

export function dismissUpdateNotification(): void {
  state.update((s) => ({ ...s, dismissed: true }));
}

export function resetUpdateNotification(): void {
  state.update((s) => ({ ...s, dismissed: false }));
}

/**
 * The release notes of the update found, trimmed, cut to `maxLength`
 * characters with "..." when longer; a fixed sentence when there are none.
 */
export function getFormattedReleaseNotes(maxLength = RELEASE_NOTES_PREVIEW_LENGTH): string {
  const notes = get(state).updateInfo?.body?.trim();
  if (!notes) return NO_RELEASE_NOTES;
  if (notes.length <= maxLength) return notes;
  return notes.slice(0, maxLength).trimEnd() + '...';
}

/** Back to the state of a fresh launch (tests). */
export function resetUpdateStore(): void {
  state.set(initialState());
}
