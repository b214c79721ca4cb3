// @vitest-environment jsdom
import { describe } from 'vitest';
import { TRAVEL_PLANNER_DATA_DESCRIPTION, TRAVEL_PLANNER_FULL_REPORT_PROMPT } from '$lib/features/ai-interaction/constants';
import { plannerPageCases } from '$lib/features/month-planner/plannerPageCases';
import TravelPlannerPage from './TravelPlannerPage.svelte';
import { getTravelPlanner } from './travelPlannerService';

describe('TravelPlannerPage', () => {
  plannerPageCases({
    page: TravelPlannerPage,
    request: getTravelPlanner,
    command: 'travel_planner',
    noun: 'travel',
    description: TRAVEL_PLANNER_DATA_DESCRIPTION,
    prompt: TRAVEL_PLANNER_FULL_REPORT_PROMPT,
    walks: [
      { opensOn: [2026, 1], press: ['Previous', 'Next'], asked: [[1, 2026], [12, 2025], [1, 2026]] },
      { opensOn: [2025, 12], press: ['Next', 'Next', 'Current'], asked: [[12, 2025], [1, 2026], [2, 2026], [12, 2025]] },
    ],
  });
});
