// How the date bar tells a date being typed from a date chosen. A native
// date field reports a new value at every digit once all its parts are
// filled, so its events alone cannot say when the user is done: a report
// loaded at "10" of the month would take the field away from the "25" of
// the day that follows.

/** Whether a key types into the field's parts rather than stepping or leaving it. */
export function typesIntoField(key: { key: string; ctrlKey?: boolean; altKey?: boolean; metaKey?: boolean }): boolean {
  if (key.ctrlKey || key.altKey || key.metaKey) return false;
  return key.key.length === 1 || key.key === 'Backspace' || key.key === 'Delete';
}

/**
 * Follows one date field. A value that arrives while a typing key is held
 * is a draft; one that arrives otherwise (an arrow key, a pick in the
 * calendar) is chosen. Enter and leaving the field choose the draft.
 */
export class DateCommit {
  private typing = false;

  keyDown(key: Parameters<typeof typesIntoField>[0]): void {
    this.typing = typesIntoField(key);
  }

  keyUp(): void {
    this.typing = false;
  }

  /** Whether a new value of the field is chosen at once. */
  valueChanged(): boolean {
    return !this.typing;
  }

  left(): void {
    this.typing = false;
  }
}
