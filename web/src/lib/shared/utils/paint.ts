// Start-up work the first screen does not show waits for that screen to be
// painted, so that it does not compete with it for the page's one thread.

/** Resolves after the frame being built now has been painted: a timer set
 *  from the animation-frame callback runs once that frame is out. A page
 *  that gets no frames (a hidden window) is given `limitMs` at most, so that
 *  nothing waits for a paint that never comes. */
export function afterNextPaint(limitMs = 250): Promise<void> {
  return new Promise((resolve) => {
    const limit = setTimeout(resolve, limitMs);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(limit);
        resolve();
      }, 0),
    );
  });
}
