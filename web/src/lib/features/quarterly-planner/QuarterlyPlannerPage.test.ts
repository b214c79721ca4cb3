// @vitest-environment jsdom
import { describe } from 'vitest';
import {
  QUARTERLY_PLANNER_DATA_DESCRIPTION,
  QUARTERLY_PLANNER_FULL_REPORT_PROMPT,
} from '$lib/features/ai-interaction/constants';
import { plannerPageCases } from '$lib/features/month-planner/plannerPageCases';
import QuarterlyPlannerPage from './QuarterlyPlannerPage.svelte';
import { getQuarterlyPlanner } from './quarterlyPlannerService';

describe('QuarterlyPlannerPage', () => {
  plannerPageCases({
    page: QuarterlyPlannerPage,
    request: getQuarterlyPlanner,
    command: 'quarterly_planner',
    noun: 'quarterly',
    description: QUARTERLY_PLANNER_DATA_DESCRIPTION,
    prompt: QUARTERLY_PLANNER_FULL_REPORT_PROMPT,
    walks: [
      { opensOn: [2026, 2], press: ['Previous', 'Next'], asked: [[2, 2026], [11, 2025], [2, 2026]] },
      { opensOn: [2025, 11], press: ['Next', 'Current'], asked: [[11, 2025], [2, 2026], [11, 2025]] },
      { opensOn: [2026, 3], press: ['Previous', 'Previous'], asked: [[3, 2026], [12, 2025], [9, 2025]] },
    ],
  });
});
