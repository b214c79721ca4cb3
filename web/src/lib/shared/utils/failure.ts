/** The text of a failure: an Error's message, or the plain text a native command rejects with. */
export function failureText(failure: unknown, fallback = 'Unknown error'): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === 'string' && failure !== '') return failure;
  return fallback;
}
