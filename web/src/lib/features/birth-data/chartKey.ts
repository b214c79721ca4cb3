// What makes a different chart of a person: the record itself and every
// field a chart is cast from. Two people may share a name, and an edited
// person keeps theirs, so a report page keys its load on this: an edit of
// the birth minute loads the report again while the page is open.
const CHART_FIELDS = [
  'name', 'date', 'time', 'timeUnknown', 'time_unknown', 'city', 'country', 'latitude', 'longitude',
  'location', 'timezone', 'utc_date', 'utcDate', 'utc_time', 'utcTime',
] as const;

/** The key of `record`'s chart, or null for no record. */
export function chartKey(record: object | null | undefined): string | null {
  if (!record) return null;
  const fields = record as Record<string, unknown>;
  return JSON.stringify([fields.id ?? null, ...CHART_FIELDS.map((k) => fields[k] ?? null)]);
}
