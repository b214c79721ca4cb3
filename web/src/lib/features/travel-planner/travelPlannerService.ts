// The travel planner of a person: one month's travel conditions, computed by
// the local native command.
import { plannerRequest } from '$lib/features/month-planner/monthPlanner';

export const getTravelPlanner = plannerRequest('travel_planner', 'travel', 'getTravelPlanner');

export const travelPlannerService = { getTravelPlanner };
