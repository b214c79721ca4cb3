// The zone dated views display in: a field of the selected person's record,
// so choosing another person switches the zone with them.
import { derived, type Readable } from 'svelte/store';
import { selectedBirthData } from './birthDataStore';

export const displayTimezone: Readable<string | null> = derived(selectedBirthData, (record) => {
  const zone = record?.display_timezone;
  return typeof zone === 'string' && zone !== '' ? zone : null;
});
