// The window shell's updater and process plugins. The shell fetches the
// feed, compares versions, checks the signature and installs; the page only
// asks and listens for progress.
import { invoke, listen } from './bridge';

/** What the updater's check answers for an offered update; `rid` names it inside the shell. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

/** One progress report of a download, as the shell emits it. */
export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

/** Asks the feed for a newer version; null when none is offered. Rejects with the shell's text. */
export async function checkUpdate(): Promise<UpdateMetadata | null> {
  return (await invoke<UpdateMetadata | null>('plugin:updater|check', {})) ?? null;
}

let channelSerial = 0;

/**
 * Downloads, verifies and installs the update `rid`, handing every progress
 * report to `onEvent`; resolves once the update is installed. The channel name
 * is unique per call so that the reports of an earlier attempt cannot reach a
 * later one.
 */
export async function downloadAndInstall(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = `update-${Date.now().toString(36)}-${++channelSerial}`;
  const stop = await listen<DownloadEvent>(`updater:progress:${channel}`, onEvent);
  try {
    await invoke<null>('plugin:updater|download_and_install', { rid, onEvent: channel });
  } finally {
    stop();
  }
}

/** Restarts the application, so that an installed update takes over. */
export async function restartApp(): Promise<void> {
  await invoke<null>('plugin:process|restart', {});
}
