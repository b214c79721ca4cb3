// What the World News and the Bitcoin News views have in common apart from
// their sections: the date checks, the call of their native command and the
// check of its reply.
import { invoke } from '$lib/platform/bridge';
import { executeWithState } from '$lib/services/astrologService';
import { yearInRange, yearRangeMessage } from '$lib/shared/dateRange';

/** What a news request needs of the selected person: only the zone to show times in. */
export interface NewsBirthData {
  display_timezone?: string | null;
}

/** A news view's reply: one text per section. */
export type NewsReply<K extends string> = Record<K, string>;

/** Fetches a news view's sections for one date ("YYYY-MM-DD"). */
export type NewsRequest<K extends string> = (birthData: NewsBirthData, date: string) => Promise<NewsReply<K>>;

const DATE_FORM = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The trimmed date, or the reason the engine cannot be asked for it. */
function checkedDate(date: unknown): string {
  if (typeof date !== 'string' || date === '') throw new Error('Date must be a non-empty string');
  const trimmed = date.trim();
  const match = DATE_FORM.exec(trimmed);
  if (!match) throw new Error('Invalid date format. Expected YYYY-MM-DD');
  const [year, month, day] = match.slice(1).map(Number);
  if (!yearInRange(year)) throw new Error(yearRangeMessage(year));
  if (month < 1 || month > 12) throw new Error('Invalid month. Must be between 1 and 12');
  if (day < 1 || day > 31) throw new Error('Invalid day. Must be between 1 and 31');
  return trimmed;
}

/**
 * The request of one news command. It always runs the local native command,
 * whatever the remote engine setting says, inside `executeWithState`, so
 * every failure comes out as the command layer's error, with the native
 * side's own text kept as `originalError`.
 * `view` names the view in the failure texts ("World News").
 */
export function newsRequest<K extends string>(
  command: string,
  view: string,
  operation: string,
  fields: readonly K[],
): NewsRequest<K> {
  return (birthData, date) =>
    executeWithState(async () => {
      const checked = checkedDate(date);
      const zone = birthData?.display_timezone;
      const reply = await invoke<unknown>(command, {
        date: checked,
        displayTimezone: typeof zone === 'string' && zone !== '' ? zone : null,
      });
      if (reply === null || typeof reply !== 'object' || Array.isArray(reply)) {
        throw new Error(`Invalid response from ${view} service`);
      }
      for (const field of fields) {
        if (!Object.hasOwn(reply, field)) throw new Error(`Missing required field: ${field}`);
        if (typeof (reply as Record<string, unknown>)[field] !== 'string') {
          throw new Error(`Invalid type for field ${field}: expected string`);
        }
      }
      return reply as NewsReply<K>;
    }, operation);
}
