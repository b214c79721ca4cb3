// The custom instructions the chat sends first in every conversation: the
// user's own when they have saved any, else the built-in ones.
import { settingsStore } from '../../settings/stores/settingsStore';
import { AI_CUSTOM_INSTRUCTIONS_CONTENT } from '../constants';

/** The instructions to use now; never throws, falling back to the built-in text. */
export async function getAICustomInstructions(): Promise<string> {
  try {
    await settingsStore.init();
    const saved = await settingsStore.getSetting('ai.customInstructions');
    return saved ? saved : AI_CUSTOM_INSTRUCTIONS_CONTENT;
  } catch (err) {
    // The chat must still answer with sensible instructions.
    console.error('Failed to load custom instructions:', err);
    return AI_CUSTOM_INSTRUCTIONS_CONTENT;
  }
}
