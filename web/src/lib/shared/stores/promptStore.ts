// Texts a chat view publishes for the chat: the report with its data
// description (the view context), and the prompt for a full report.
import { writable } from 'svelte/store';

export const viewDataContent = writable('');
export const fullReportPrompt = writable('');
// What the chat pane says while its view still lacks an input.
export const chatPaneHint = writable('');
