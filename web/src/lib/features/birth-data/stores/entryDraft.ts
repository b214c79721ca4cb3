// The birth form's unsaved entry, kept while the user visits other pages: a
// half-typed person comes back as it was left, until it is saved or cleared.
// It lives as long as the page does, like the people list in memory.
import type { AcceptedPlace, FieldKey, ResolvedFor } from '../entryValidation';

export interface EntryDraft {
  name: string;
  sex: string;
  date: string;
  dateTyped: { year: string; month: string; day: string };
  time: string;
  timeHour: string;
  timeMinute: string;
  timeAmPm: 'AM' | 'PM';
  timeUnknown: boolean;
  city: string;
  countryCode: string;
  latitude: string;
  longitude: string;
  timezone: string;
  favorite: boolean;
  touched: Partial<Record<FieldKey, boolean>>;
  // The place found, and what it was found for.
  place: AcceptedPlace | null;
  lookedUpFor: ResolvedFor | null;
}

let kept: EntryDraft | null = null;

export function entryDraft(): EntryDraft | null {
  return kept === null ? null : structuredClone(kept);
}

/** Keeps the entry; one that holds nothing typed is no draft. */
export function keepEntryDraft(draft: EntryDraft): void {
  kept = isBlankDraft(draft) ? null : structuredClone(draft);
}

export function clearEntryDraft(): void {
  kept = null;
}

export function isBlankDraft(d: EntryDraft): boolean {
  const typed = [
    d.name, d.sex, d.date, d.dateTyped.year, d.dateTyped.month, d.dateTyped.day, d.timeHour, d.timeMinute, d.city,
    d.countryCode,
  ];
  return typed.every((v) => v === '') && !d.timeUnknown && !d.favorite;
}
