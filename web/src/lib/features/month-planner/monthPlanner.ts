// What the quarterly and the travel planner have in common apart from their
// look: the call of their native command, the filter their report passes
// before it is shown, and the month arithmetic of their selector.
import { invoke } from '$lib/platform/bridge';
import { executeWithState, transformBirthData, type PersonRecord } from '$lib/services/astrologService';
import { yearInRange, yearRangeMessage } from '$lib/shared/dateRange';

export const TIME_UNKNOWN_LINE = 'Birth time unknown - house positions not considered.';

/**
 * Whether the person's birth time is unknown. The command's birth record and
 * the page's note must never disagree, so both read the flag through the
 * command layer's record: `timeUnknown`, else `time_unknown`, else false.
 */
export function timeUnknownOf(record: PersonRecord | null | undefined): boolean {
  return record ? transformBirthData(record).time_unknown === true : false;
}

export { stepMonths } from '$lib/shared/utils/calendar';

/**
 * The report as the page shows it: intensity rows ("T." lines) only at peak
 * strength, and, for a person whose birth time is unknown, a note under the
 * report's first line, since the report then lacks every house position.
 */
export function filterPlannerReport(report: string, timeUnknown: boolean): string {
  if (!report) return '';
  const kept: string[] = [];
  let noted = !timeUnknown;
  for (const line of report.split('\n')) {
    const trimmed = line.trim();
    const gridRow = trimmed.startsWith('T.');
    if (gridRow && !line.includes('8') && !line.includes('9')) continue;
    kept.push(line);
    if (!noted && trimmed !== '' && !gridRow) {
      kept.push(TIME_UNKNOWN_LINE);
      noted = true;
    }
  }
  return kept.join('\n');
}

/** A person's planner for the months from `startMonth` of `startYear`. */
export type PlannerRequest = (record: PersonRecord | null, startMonth: number, startYear: number) => Promise<string>;

const isWhole = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

/**
 * The request of one planner command. It goes straight to the local native
 * command, never to the remote engine, and runs inside `executeWithState`, so
 * every failure, its own argument checks included, comes out as the command
 * layer's error with one of its user messages. `noun` names the planner in
 * the failure texts ("quarterly", "travel").
 */
export function plannerRequest(command: string, noun: string, operation: string): PlannerRequest {
  return (record, startMonth, startYear) =>
    executeWithState(async () => {
      if (!record) throw new Error('Birth data is required');
      if (!isWhole(startMonth) || startMonth < 1 || startMonth > 12) {
        throw new Error('Invalid month. Must be between 1 and 12');
      }
      if (!yearInRange(startYear)) throw new Error(yearRangeMessage(startYear));
      const result = await invoke<unknown>(command, {
        birthData: transformBirthData(record),
        startMonth,
        startYear,
        displayTimezone: record.display_timezone || null,
      });
      if (typeof result !== 'string') throw new Error(`Invalid response from ${noun} planner service`);
      if (result === '') throw new Error(`Empty response from ${noun} planner service`);
      return result;
    }, operation);
}

/** What a planner's month bar takes; `selectedMonth` and `selectedYear` are bound. */
export interface PlannerSelectDateProps {
  selectedMonth: number;
  selectedYear: number;
  isLoading?: boolean;
  ondateChange?: (detail: { month: number; year: number }) => void;
}
