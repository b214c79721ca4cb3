/** The text of a failure: an Error's message, or the plain text a native command rejects with. */
export function failureText(failure: unknown, fallback = 'Unknown error'): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === 'string' && failure !== '') return failure;
  return fallback;
}

/**
 * What went wrong in a wrapped calculation, for the user: a native command
 * rejects with plain text, which the router's wrapper keeps aside as
 * `originalError` behind a generic message; that text says more than the
 * message does.
 */
export function serviceFailureText(failure: unknown, fallback = 'Unknown error'): string {
  if (failure !== null && typeof failure === 'object' && 'originalError' in failure) {
    const original = (failure as { originalError: unknown }).originalError;
    if (typeof original === 'string' && original.trim() !== '') return original;
  }
  return failureText(failure, fallback);
}

/**
 * Whether a failure is a run stopped at the engine's time limit ("Calculation
 * timed out. Please try again."). Such a run is never tried again on its own:
 * each try would wait out the whole limit again.
 */
export function isEngineTimeout(failure: unknown): boolean {
  const texts = [failureText(failure, ''), serviceFailureText(failure, '')];
  return texts.some((t) => {
    const lower = t.toLowerCase();
    return lower.includes('timed out') || lower.includes('timeout');
  });
}

// The native side's sentences for a bundled data file that is missing or
// damaged. They name the remedy (and the file), so every view shows them
// as they are rather than a generic message.
const INSTALLATION_FAILURE =
  /Ephemeris data files not found\. Please reinstall the application\.|The ephemeris file [\w.-]+ is damaged\. Please reinstall the application to repair it\./;

/** The sentence for a missing or damaged bundled data file in a failure's text, or null. */
export function installationFailure(failure: unknown): string | null {
  for (const text of [failureText(failure, ''), serviceFailureText(failure, '')]) {
    const found = INSTALLATION_FAILURE.exec(text);
    if (found) return found[0];
  }
  return null;
}
