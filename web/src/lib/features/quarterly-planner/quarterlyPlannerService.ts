// The quarterly planner of a person: three months of peak-strength transits
// from the chosen month, computed by the local native command.
import { plannerRequest } from '$lib/features/month-planner/monthPlanner';

export const getQuarterlyPlanner = plannerRequest('quarterly_planner', 'quarterly', 'getQuarterlyPlanner');

export const quarterlyPlannerService = { getQuarterlyPlanner };
