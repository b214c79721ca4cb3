// How a chart or planner view hands its report to the Copy button and the chat.
import { copyableContent } from './copyStore';
import { fullReportPrompt, viewDataContent } from './promptStore';

/** The report as the copy button offers it: report, data description and full-report prompt in one fence. */
export function copyableReport(report: string, description: string, prompt: string): string {
  return '```\n' + report + '\n\n' + description + '\n\n' + prompt + '\n```';
}

/** The report as the chat receives it: report and data description in one fence. */
export function chatReport(report: string, description: string): string {
  return '```\n' + report + '\n\n' + description + '\n```';
}

/** Publishes a view's report, or empties all three texts when there is none to copy or discuss. */
export function publishViewReport(report: string, description: string, prompt: string): void {
  copyableContent.set(report ? copyableReport(report, description, prompt) : '');
  viewDataContent.set(report ? chatReport(report, description) : '');
  fullReportPrompt.set(report ? prompt : '');
}
