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
