// The chat models a user can choose, in the order of every model list.

export interface SupportedModel {
  /** The identifier in the chat backend's model catalogue. */
  id: string;
  /** The label of the model badge and its list. */
  shortName: string;
  /** The label of the settings page's model choice. */
  displayName: string;
}

const SEP = ' – ';

function model(id: string, shortName: string, ...label: string[]): SupportedModel {
  return Object.freeze({ id, shortName, displayName: label.join(SEP) });
}

// The order is the order of every model list.
export const SUPPORTED_MODELS: readonly SupportedModel[] = Object.freeze([
  model('openai/gpt-5.2', 'GPT-5.2', 'GPT-5.2', 'OpenAI', 'best for astrology'),
  model('openai/gpt-5-mini', 'GPT-5 Mini', 'GPT-5 Mini', 'OpenAI', 'fast and cheap with good quality'),
  model('anthropic/claude-sonnet-4.5', 'Claude Sonnet 4.5', 'Claude Sonnet 4.5', 'Anthropic', 'practical and efficient'),
  model('anthropic/claude-opus-4.6', 'Claude Opus 4.6', 'Claude Opus 4.6', 'Anthropic', 'top alternative to ChatGPT'),
  model('google/gemini-3.1-pro-preview', 'Gemini 3.1 Pro', 'Gemini 3.1 Pro Preview', 'Google', 'good for research'),
  model('google/gemini-3-flash-preview', 'Gemini 3 Flash', 'Gemini 3 Flash Preview', 'Google', 'fast and cheap'),
  model('x-ai/grok-4.1-fast', 'Grok 4.1 Fast', 'Grok 4.1 Fast', 'xAI', 'bold and opinionated'),
  model('deepseek/deepseek-v3.2', 'DeepSeek V3.2', 'DeepSeek V3.2', 'DeepSeek', 'cheap but slow'),
]);
