// Software updates over the window shell's updater: a quiet check that never
// fails, a check whose failure the settings page shows, and download,
// install and restart with progress in whole percent.
import {
  checkUpdate,
  downloadAndInstall,
  restartApp,
  type DownloadEvent,
  type UpdateMetadata,
} from '$lib/platform/updater';
import { failureText } from '$lib/shared/utils/failure';

export type { DownloadEvent } from '$lib/platform/updater';

/** An offered update: what the feed says about it and the way to install it. */
export interface UpdateInfo {
  /** The offered version, as the feed gives it. */
  version: string;
  /** Release notes; may be absent. */
  body: string | null;
  /** Release date; may be absent. */
  date: string | null;
  /** The running version. */
  currentVersion: string;
  /** Downloads and installs this update, reporting progress to `onEvent`. */
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

export type ProgressCallback = (event: DownloadEvent) => void;

export const SILENT_CHECK_TIMEOUT_MS = 10_000;
export const SILENT_CHECK_TIMEOUT_MESSAGE = 'Update check timeout';
// The shell's check has no time limit of its own; without one here a feed
// that never answers would leave the settings page "Checking..." for good.
export const MANUAL_CHECK_TIMEOUT_MS = 30_000;
export const MANUAL_CHECK_TIMEOUT_MESSAGE = 'Update check timed out after 30 seconds';
export const INVALID_UPDATE_MESSAGE = 'Invalid update info or missing downloadAndInstall function';

export type UpdateErrorKind = 'network' | 'server' | 'application';

/** The kind of a failure, for the console only. */
export function errorKind(message: string): UpdateErrorKind {
  const text = message.toLowerCase();
  if (text.includes('timeout') || text.includes('network')) return 'network';
  if (text.includes('server') || text.includes('http')) return 'server';
  return 'application';
}

/** The failure as an Error; the shell rejects with plain text. */
function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(failureText(failure, ''));
}

/** What the console is told of a failed check: its message, the time and its kind. */
function details(error: Error): { message: string; timestamp: string; type: UpdateErrorKind } {
  return { message: error.message, timestamp: new Date().toISOString(), type: errorKind(error.message) };
}

function toUpdateInfo(meta: UpdateMetadata): UpdateInfo {
  return {
    version: meta.version,
    body: meta.body ?? null,
    date: meta.date ?? null,
    currentVersion: meta.currentVersion,
    downloadAndInstall: (onEvent) => downloadAndInstall(meta.rid, onEvent),
  };
}

/** The shell's check, failing with `message` once `ms` have passed; a late answer is dropped. */
async function checkWithin(ms: number, message: string): Promise<UpdateInfo | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  try {
    const meta = await Promise.race([checkUpdate(), timeout]);
    return meta ? toUpdateInfo(meta) : null;
  } finally {
    clearTimeout(timer);
  }
}

/** The offered update or null; a failure or a check slower than 10 seconds also gives null. */
export async function checkForUpdatesSilent(): Promise<UpdateInfo | null> {
  try {
    return await checkWithin(SILENT_CHECK_TIMEOUT_MS, SILENT_CHECK_TIMEOUT_MESSAGE);
  } catch (failure) {
    console.warn('Silent update check failed:', details(asError(failure)));
    return null;
  }
}

/** The offered update or null; fails with the shell's error, or after 30 seconds without an answer. */
export async function checkForUpdatesVerbose(): Promise<UpdateInfo | null> {
  try {
    return await checkWithin(MANUAL_CHECK_TIMEOUT_MS, MANUAL_CHECK_TIMEOUT_MESSAGE);
  } catch (failure) {
    const error = asError(failure);
    console.error('Update check failed:', details(error));
    throw error;
  }
}

/**
 * Downloads and installs `updateInfo`, reporting progress to
 * `progressCallback`, then restarts the application. A failure leaves the
 * running version in place and is passed on.
 */
export async function downloadAndInstallUpdate(
  updateInfo: UpdateInfo | null | undefined,
  progressCallback?: ProgressCallback,
): Promise<void> {
  if (!updateInfo || typeof updateInfo.downloadAndInstall !== 'function') {
    throw new Error(INVALID_UPDATE_MESSAGE);
  }
  try {
    await updateInfo.downloadAndInstall((event) => progressCallback?.(event));
    await restartApp();
  } catch (failure) {
    const error = asError(failure);
    console.error('Update installation failed:', {
      message: error.message,
      timestamp: new Date().toISOString(),
      version: updateInfo.version,
    });
    throw error;
  }
}

/**
 * A progress handler that calls `onProgress(percentage, event)` with the
 * whole percentage received so far: 0 at the start and while the size is
 * unknown, 100 at the end. A server that sends more than it announced would
 * otherwise push the bar past its end, so the figure stops at 100.
 */
export function createProgressHandler(
  onProgress: (percentage: number, event: DownloadEvent) => void,
): ProgressCallback {
  let total = 0;
  let received = 0;
  return (event) => {
    switch (event.event) {
      case 'Started':
        total = event.data?.contentLength ?? 0;
        received = 0;
        onProgress(0, event);
        break;
      case 'Progress':
        received += event.data?.chunkLength ?? 0;
        onProgress(total > 0 ? Math.min(100, Math.round((received / total) * 100)) : 0, event);
        break;
      case 'Finished':
        onProgress(100, event);
        break;
    }
  };
}
