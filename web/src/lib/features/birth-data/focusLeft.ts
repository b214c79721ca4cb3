// Whether a blur or focusout means the user left a field. Opening a native
// list (a <select>'s pop-up) takes the window's focus away for as long as the
// list is open, and the page sees a blur then too; but the field is still the
// page's active element, and the focus comes back to it when the list closes.

/** True when the focus went somewhere outside `field` (itself or a group of fields holding it). */
export function focusLeft(event: FocusEvent, field: Element): boolean {
  const to = event.relatedTarget;
  if (to instanceof Node && field.contains(to)) return false;
  const active = field.ownerDocument.activeElement;
  return !(active instanceof Node && field.contains(active));
}
