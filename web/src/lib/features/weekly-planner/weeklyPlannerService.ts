// The weekly report of the page: one call of the command router, which turns
// the stored person into the command's birth record and runs the command
// locally or on the remote engine. Failures come out as `AstrologServiceError`.
import { astrologService, executeWithState, type PersonRecord } from '$lib/services/astrologService';

/**
 * The report text of the seven days from `startDate` ("YYYY-MM-DD") for
 * `person`, with its times in the person's display zone; with no person the
 * report is the sky's alone. An empty answer is a failure, not an empty week.
 */
export async function getWeeklyPlanner(startDate: string, person: PersonRecord | null): Promise<string> {
  const text = await astrologService.getWeeklyPlanner(startDate, person);
  if (text !== '') return text;
  // Through the shared wrapper, so this failure is reported like any other.
  return executeWithState(async () => {
    throw new Error('Empty response from Weekly Planner calculation');
  }, 'getWeeklyPlanner');
}

/** The same call, under the name of a manual refresh. */
export const refreshWeeklyPlanner = getWeeklyPlanner;

export const weeklyPlannerService = { getWeeklyPlanner, refreshWeeklyPlanner };
