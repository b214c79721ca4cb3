// The application's identity as the window shell reports it.
import { version as webPackageVersion } from '../../../package.json';
import { invoke } from './bridge';

/** The version these pages were built as; stands in when the shell cannot say. */
export const WEB_PACKAGE_VERSION: string = webPackageVersion;

let asked: Promise<string> | null = null;

/** The running application's version ("0.9.1"); asked once per page life, never fails. */
export function appVersion(): Promise<string> {
  // Outside the shell `invoke` throws at once; that too falls back.
  asked ??= Promise.resolve()
    .then(() => invoke<unknown>('plugin:app|version', {}))
    .then(
      (v) => (typeof v === 'string' && v !== '' ? v : WEB_PACKAGE_VERSION),
      () => WEB_PACKAGE_VERSION,
    );
  return asked;
}

/** Forgets the answer, so the next call asks the shell again (tests). */
export function resetAppVersion(): void {
  asked = null;
}
