// The chat's vocabulary: the models a user can choose, the built-in custom
// instructions, the terminology directives, each view's suggested questions,
// greetings, data description and full-report prompt. The chat pane and the
// chat store assemble the system prompt from these texts; the view pages put
// their data description beside their report and publish their prompt.
import { localDateText } from '$lib/shared/utils/dateInput';
import { SUPPORTED_MODELS } from '$lib/features/settings/models';

// ---- models ----

// The model table is the settings page's vocabulary too (it stores the
// choice), so it lives with the settings and the chat takes it from there.
export { SUPPORTED_MODELS, type SupportedModel } from '$lib/features/settings/models';

// These models reject or cut short requests that ask for the larger budget.
export const REDUCED_TOKEN_MODELS: readonly string[] = Object.freeze([
  'google/gemini-3.1-pro-preview',
  'google/gemini-3-flash-preview',
  'x-ai/grok-4.1-fast',
]);

const REDUCED_MAX_TOKENS = 16384;
const DEFAULT_MAX_TOKENS = 32768;

/** The model's short name; an identifier the table lacks stands for itself. */
export function getModelShortName(modelId: string): string {
  return SUPPORTED_MODELS.find((m) => m.id === modelId)?.shortName ?? modelId;
}

/** The most tokens a request for this model asks for. */
export function getMaxTokensForModel(modelId: string): number {
  return REDUCED_TOKEN_MODELS.includes(modelId) ? REDUCED_MAX_TOKENS : DEFAULT_MAX_TOKENS;
}

// ---- custom instructions and terminology ----

/** The instructions used whenever the user has saved none. */
export const AI_CUSTOM_INSTRUCTIONS_CONTENT = [
  'When writing astrological forecasts, avoid the rhetorical and persuasive devices common in popular horoscope writing, as well as emotional appeals and literary devices. Avoid the following:',
  [
    '• Imperatives and an exhortative tone (e.g., "embrace," "trust," "let go")',
    '• Evocative metaphors and symbolic language (e.g., "a cosmic doorway," "the universe is whispering," "planetary winds")',
    '• Overly enthusiastic, poetic, or cute phrasing',
    '• Vague affirmations or inspirational advice that is not grounded in planetary positions',
  ].join('\n'),
  'Instead, use a neutral, informative tone. Focus on:',
  [
    '• Relevant planetary influences and their timing',
    '• Which areas of life are affected, and how',
    '• Expected themes',
    '• Possibility framing with modal verbs (may, might, could), without flourish',
    '• Objective language for readers who want analysis rather than affirmation',
  ].join('\n'),
  'Structure any planner forecast by timeline or topic (e.g., career, relationships, health).',
  "Adapt terminology and vocabulary to the user's knowledge level as specified in the following instructions.",
].join('\n\n');

export const ASTRO_TERMS_ADVANCED =
  'Assume the user has an advanced understanding of astrology. Use standard technical astrological terminology without simplification or definition (e.g., planets, signs, houses, aspects, conjunction, opposition, square, sextile, trine, retrograde, orb, dispositors, etc.).';

export const ASTRO_TERMS_BEGINNER =
  'Assume the user has little or no background in astrology. Avoid technical astrological terms where possible; when a term is necessary (such as aspect, house, void of course, or retrograde), define it briefly in plain language. Planet names, zodiac signs, aspect names, and houses may be named, but follow each with a short descriptive keyword in parentheses (e.g., Saturn (structure), Gemini (communication), square (tension), 7th house (partnerships)). Describe the orb of an aspect as strong or weak rather than in degrees. Prefer descriptive phrasing over jargon (e.g., "tension between Mars and Saturn" rather than "Mars square Saturn"). Focus on the themes the user may experience rather than on the technical mechanics.';

// ---- suggested questions ----


type QuestionSource = (day: string) => readonly string[];

const fixed =
  (...questions: string[]): QuestionSource =>
  () =>
    questions;

// Each entry is built when asked for, since some questions name a day of the
// period shown (`questionDay`), which is today's date while the period holds
// it, and a window left open overnight must not keep yesterday's.
export const SUGGESTED_QUESTIONS: Readonly<Record<string, QuestionSource>> = Object.freeze({
  personality: fixed(
    'What are the core strengths of this person?',
    'What challenges will this person face?',
    'In plain language, without astrological terminology, give me insights into this person.',
  ),
  relationship: fixed(
    'What are the strengths in this relationship?',
    'What challenges might we face?',
    'In plain language, without astrological terminology, give me insights into this relationship.',
  ),
  'world-news': fixed(
    'Do you have access to web search for current news events? Tell me how the top news stories tie in to the current astrological influences.',
    'Which AI models (LLMs available via API) allow web searches for current news?',
    "I don't need a web search of current news, but tell me what themes or trends I can expect during this time period.",
  ),
  'daily-planner': fixed(
    'Tell me times and explain any “bad astrology,” like Moon VOC, retrogrades, eclipses or difficult lunations, and hard aspects (conjunction, square, opposition) involving Mars, Saturn, or Uranus or close hits to natal angles or luminaries.',
    'What are most productive and least productive times this day?',
    'In plain language, without astrological terminology, tell me what I can expect this day.',
  ),
  'weekly-planner': (day) => [
    'How does ' +
      day +
      ' differ from other days in the week? Is there anything unique or special about this day? What are the best things to do on this day?',
    'Which days will be favorable for getting things done?',
    'Are there any difficult days this week?',
  ],
  'quarterly-planner': (day) => [
    'How does the week beginning ' +
      day +
      ' differ from other weeks in the quarter? Is there anything unique or special about this week? What are the best things to do this week?',
    'When are the best times for new initiatives?',
    'What are the biggest challenges during this three month period?',
  ],
  'travel-planner': fixed(
    'When are the best days to travel?',
    'Are there days when it is better to avoid travel?',
    "I've got a trip planned. Ask me for the dates and then tell me what to expect.",
  ),
  'moon-voc': fixed(
    'What is the void-of-course Moon?',
    'What can go wrong during a void-of-course Moon?',
    "What's the best way to use my time during a void-of-course Moon?",
  ),
  'mercury-retro': fixed(
    'What does Mercury retrograde mean?',
    'When is the next Mercury retrograde and how long will it last? Or if there is a Mercury retrograde now, when will it be over?',
    "What's the best way to use my time during a Mercury retrograde?",
  ),
  'bitcoin-news': fixed(
    "Do you have access to current Bitcoin pricing? What's the trend for Bitcoin this day?",
    "Do you have access to current Bitcoin news? What's affecting price movement in the last few days?",
    'Which AI models (LLMs available via API) allow web searches for news or pricing?',
  ),
  'ai-instructions': fixed(
    'How do custom instructions work?',
    'What are some techniques for effective custom instructions?',
    'Advise how to improve the custom instructions but first ask me what my goals are, with suggestions.',
  ),
  'learn-app': fixed(
    'Why is Nimbrel useful and needed?',
    'Is an accurate time of birth required?',
    "I'm new to Nimbrel. Give me steps to get started.",
  ),
  'learn-astrology': fixed(
    'What are transits?',
    "What's the meaning of each planet?",
    "What's the meaning of each house?",
  ),
});

// A planner report's period, from its title line
// ("=== WEEKLY PLANNER: 2026-03-08 - 2026-03-14 ===").
const PERIOD = /PLANNER: (\d{4}-\d{2}-\d{2}) - (\d{4}-\d{2}-\d{2})/;

/**
 * The day a question about the report `viewData` names: `today` ("YYYY-MM-DD")
 * while it lies in the period the report's title gives, else the period's
 * first day, so that a week or quarter browsed away from the present is asked
 * about on its own days; `today` when the report names no period.
 */
export function questionDay(viewData: string, today: string): string {
  const period = PERIOD.exec(viewData);
  if (!period) return today;
  const [, first, last] = period;
  // ISO dates compare as text.
  return today >= first && today <= last ? today : first;
}

/**
 * The view's questions, naming a day of the period the report `viewData`
 * shows where they need one (`questionDay` of today's local date); none for
 * an unknown view.
 */
export function getSuggestedQuestions(viewKey: string, viewData = ''): string[] {
  const source = Object.hasOwn(SUGGESTED_QUESTIONS, viewKey) ? SUGGESTED_QUESTIONS[viewKey] : undefined;
  return source ? [...source(questionDay(viewData, localDateText()))] : [];
}

// ---- greetings ----

export interface ViewGreeting {
  textBefore: string;
  boldText: string;
  textAfter: string;
  /** Whether the greeting offers the full report. */
  showFullReport: boolean;
}

export const VIEW_GREETINGS: Readonly<Record<string, ViewGreeting>> = Object.freeze({
  'learn-app': Object.freeze({
    textBefore: 'I can see data for ',
    boldText: 'Learn About the App',
    textAfter: '. Ask any questions about how to use Nimbrel, for example:',
    showFullReport: false,
  }),
  'learn-astrology': Object.freeze({
    textBefore: 'I can see data for ',
    boldText: 'Learn Astrology',
    textAfter:
      " with a complete roadmap as a reference. Ask anything you'd like to know about astrology, for example:",
    showFullReport: false,
  }),
});

/** The view's own greeting, or undefined when the pane's default greeting applies. */
export function getViewGreeting(viewKey: string): ViewGreeting | undefined {
  return Object.hasOwn(VIEW_GREETINGS, viewKey) ? VIEW_GREETINGS[viewKey] : undefined;
}

// ---- data descriptions ----

export const DAILY_PLANNER_DATA_DESCRIPTION =
  'This data contains a daily astrological transit report showing exact transits for the day with times, aspects between transiting and natal planets, the natal houses the transiting planets occupy (when the birth time is known), and any New or Full Moon of the day. Exact transits are listed with their times and the planets, signs and aspects involved; long-term transits with their orbs and whether they are applying or separating.';

export const WEEKLY_PLANNER_DATA_DESCRIPTION =
  'This data contains a weekly astrological transit report showing daily exact transits for a 7-day period. Each day lists the transiting planet, aspect, natal planet, and exact time; the long-term transits and the aspects in effect show whether each is applying or separating. It includes Moon phases, Moon sign changes, and Moon Void-of-Course periods for the week.';

export const PERSONALITY_DATA_DESCRIPTION =
  'This data contains a natal chart showing planetary positions by sign and degree; house cusps; and aspects between natal planets with orbs. The chart represents the foundational astrological profile for this person based on their birth data.';

// A chart of unknown birth time is cast for noon: it has no angles and no
// houses, and its Moon may stand several degrees from the real one.
export const PERSONALITY_TIME_UNKNOWN_DATA_DESCRIPTION =
  'This data contains a natal chart cast for noon of the birth date, because the birth time is unknown: planetary positions by sign and degree and aspects between natal planets with orbs. It has no Ascendant, no houses and no house cusps, and the Moon may be several degrees from its real place. The chart represents the foundational astrological profile for this person based on their birth data.';

export const RELATIONSHIP_DATA_DESCRIPTION =
  "This data contains a synastry (relationship) analysis showing: (1) a synastry aspect matrix between two people's natal planets with orbs and aspect types, and (2) house overlay tables showing where each person's planets fall in the other's houses (when birth times are known).";

export const WORLD_NEWS_DATA_DESCRIPTION =
  'This data contains current planetary positions and mundane aspects (angles between planets in the sky) for the selected date. Mundane aspects include the aspect type and orb, and each aspect whose motion is known is marked (applying) or (separating) after its orb. The sign of an orb tells only whether the angle is narrower (-) or wider (+) than exact, not whether the aspect is applying or separating. This represents the collective astrological climate affecting world events. The houses in the planetary positions listing are cast for the default location, Greenwich.';

export const QUARTERLY_PLANNER_DATA_DESCRIPTION =
  "This data contains three months of transit-intensity tables. Each row is one transit, written as T. followed by the transiting planet's abbreviation, the aspect, and N. followed by the natal planet's or angle's abbreviation. Each column is one day under weekday and date headers and holds that day's intensity digit from 0 to 9: 8 and 9 mark peak orbs, 7 down to 0 decreasing strength, and a blank means the transit is out of orb. The data also lists the dates of transiting planets' house ingresses (when the birth time is known) and of New and Full Moons. Only transits at peak intensity (8-9) are shown.";

export const TRAVEL_PLANNER_DATA_DESCRIPTION =
  'This data contains monthly transit-intensity tables with peak-orb indices, Moon Void-of-Course periods, Mercury retrograde windows, house ingresses (when the birth time is known), and Moon phases. Only transits at peak intensity (8-9) are shown. The data is designed for evaluating travel conditions and timing.';

export const MOON_VOC_DATA_DESCRIPTION =
  'This data contains Moon Void-of-Course (VOC) periods for the selected month, including the date and time each VOC period begins, when the Moon enters the next sign, the duration of each VOC period, and the sign transitions involved.';

export const MERCURY_RETRO_DATA_DESCRIPTION =
  'This data contains Mercury Retrograde periods for the selected year, including the start and end dates and the duration in days of each retrograde period, and the station dates and times (when Mercury stations retrograde and stations direct).';

export const BITCOIN_NEWS_DATA_DESCRIPTION =
  "This data contains astrological data relevant to Bitcoin price analysis for the selected date, including: (1) the Bitcoin Genesis Chart (natal chart for Bitcoin's creation on January 3, 2009), (2) the transits of the fast-moving planets (Sun to Mars) to the Genesis Chart with their orbs, headed EXACT TRANSITS, (3) long-term transits from slow-moving planets, and (4) mundane aspects representing collective market sentiment.";

// ---- full-report prompts ----

const RULE = '==================';

export const DAILY_PLANNER_FULL_REPORT_PROMPT = `As a mundane and psychological astrologer, write a complete daily planning analysis of this data.

1. Interpret the day's transits, one by one and together, describing their emotional tone and how they may affect productivity.
2. If any exact transits occur before 7:00am, discuss them in a separate section on how they may affect the quality of sleep.
3. For the daytime transits, describe how the mood may shift through the day and how to plan the day around those shifts.
4. Describe the influences on work projects, career or business, communication, decisions, and planning.
5. Describe the influences on health and safety.
6. Describe the influences on relationships.
7. Explain how the day's exact transits interact with the long-term transits.
8. Last, note any links between the personal transits and the mundane aspects, stressing that mundane aspects apply to everyone and may only be a background to the personal picture.`;

export const WEEKLY_PLANNER_FULL_REPORT_PROMPT = `As a mundane and psychological astrologer, write a complete weekly planning analysis of this data.

1. For each day, interpret its transits, with their emotional tone and how they may affect productivity.
2. Identify the most significant days of the week and explain why.
3. Describe the patterns that run across the week.
4. Describe how the mood may shift on each day.
5. Describe the influences on work, career, communication, decisions, and relationships.
6. Explain the Moon sign changes and what each may bring.
7. Explain how the daily transits interact with the long-term transits.
8. Close with a summary and recommendations for scheduling the week.`;

export const PERSONALITY_FULL_REPORT_PROMPT = `As a psychological astrologer, write a complete interpretation of this natal chart, in this order:

(1) The Sun, Moon, and Ascendant as the "Big Three".
(2) Mercury, Venus, and Mars.
(3) Jupiter and Saturn.
(4) The outer planets.
(5) Notable aspect patterns (T-squares, grand trines, stelliums, yods).
(6) House emphasis.

Then give a synthesis of the dominant themes, strengths, and areas for growth. Use possibility language throughout (may, might, could).`;

export const PERSONALITY_TIME_UNKNOWN_FULL_REPORT_PROMPT = `As a psychological astrologer, write a complete interpretation of this natal chart, in this order:

(1) The Sun and the Moon.
(2) Mercury, Venus, and Mars.
(3) Jupiter and Saturn.
(4) The outer planets.
(5) Notable aspect patterns (T-squares, grand trines, stelliums, yods).

The birth time is unknown, so the chart has no Ascendant and no houses: do not interpret either, and weigh the Moon's degree and its close aspects with caution.

Then give a synthesis of the dominant themes, strengths, and areas for growth. Use possibility language throughout (may, might, could).`;

export const RELATIONSHIP_FULL_REPORT_PROMPT = `You are a relationship astrologer specialising in synastry. Write in a neutral, technical, analytical tone, and interpret only the data given: a synastry aspect matrix and, when both birth times are known, house-overlay tables in both directions. Give every observation a thematic phrase and a short plain description.

Analyse four domains:

1. Romantic attraction and excitement: weigh aspects between the Sun, Moon, Mercury, Venus, and Mars across the charts, Sun–Moon and Venus–Mars contacts in either direction, contacts to the Ascendant and Midheaven, Uranus contacts to the personal planets, and planets falling in the partner's 5th, 7th, and 8th houses. Point out the asymmetries between the two directions.
2. Potential for a long-lasting relationship: weigh Saturn contacts to the personal planets and angles, contacts to the lunar nodes, repeated aspects that link the same planets or themes more than once, and planets falling in the partner's 4th, 7th, and 8th houses. Point out the asymmetries between the two directions.
3. Sources of conflict: weigh conjunctions, squares, and oppositions involving Mars, Saturn, Uranus, Neptune, Pluto, Chiron, or the luminaries, tension patterns of several hard contacts to the same planet, and, only when house overlays are present, house-based conflict; say which person's planet is involved. Point out the asymmetries between the two directions.
4. Mutual support and growth: weigh trines and sextiles between the charts, Jupiter contacts to the personal planets and angles, stabilising Saturn patterns, shared emphasis on the same signs or elements, and planets falling in the partner's 1st, 4th, 7th, 9th, and 11th houses. Point out the asymmetries between the two directions.

Constraints:
- Interpret only what is shown in the data.
- Use possibility language (may, might, could).
- Give no behavioural guidance.
- Do not bring in transits, progressions, composite charts, or Davison charts unless they are included in the data.
- When birth times are known, weigh close contacts to the partner's Ascendant and Descendant highest.

Finish with a technical summary of the aspects, both house overlays, and the asymmetries between the two directions, written so that a non-astrologer can follow it.`;

export const WORLD_NEWS_FULL_REPORT_PROMPT_PAST = `${RULE}

Search the web for news for {date} and the last few days. Review the mundane aspects in this data for {date}, paying particular attention to aspects with orbs under 1 degree. The sign of an orb tells only whether the angle is narrower (-) or wider (+) than exact; the (applying) and (separating) marks tell the motion.

List the tightest aspects (orb under 1°).

List the significant aspects between slow-moving planets (Nodes, Jupiter, Saturn, Chiron, Uranus, Neptune, Pluto).

Then give four lists of news items that fit the astrological themes:
1. Sudden events and triggers from fast-moving planets.
2. Longer-term trends from slow-moving planets.
3. Concerns that may be easing, shown by aspects marked (separating).
4. Concerns that may be building, shown by aspects marked (applying).

For each topic, explain its astrological links.`;

export const WORLD_NEWS_FULL_REPORT_PROMPT_FUTURE = `${RULE}

Do not search the web. Review the mundane aspects in this data, paying particular attention to aspects with orbs under 1 degree. The sign of an orb tells only whether the angle is narrower (-) or wider (+) than exact; the (applying) and (separating) marks tell the motion.

List the tightest aspects (orb under 1°).

List the significant aspects between slow-moving planets (Nodes, Jupiter, Saturn, Chiron, Uranus, Neptune, Pluto).

Then give four lists of plausible but imaginary news items that could fit each kind of influence, naming the aspect behind each item:
1. Sudden events and triggers from fast-moving planets.
2. Longer-term trends from slow-moving planets.
3. Concerns that may be easing, shown by aspects marked (separating).
4. Concerns that may be building, shown by aspects marked (applying).

Stress throughout the report that these examples are speculative illustrations of the themes and not predictions.`;

export const QUARTERLY_PLANNER_FULL_REPORT_PROMPT = `As a predictive astrologer, write a complete report on this three-month period.

Begin with a big-picture summary of the three months.

Then list the active transits, grouped by transiting planet and natal point, each with a thematic phrase. For each transit give the dates it is in orb, its peak dates, and a non-technical description of what it may bring. Describe intensity 8 or 9 as strong or peak and 0 to 7 as weak; never quote the intensity numbers. List Jupiter, Saturn, Uranus, Neptune, and Pluto first and Mars last.

Then give a chronological list of the peak periods, including the house changes (when the birth time is known) and the New and Full Moons.

Close by offering the report in other formats: a visual timeline, a topic-based analysis, a risk and opportunity calendar as a PDF, or a weighted ranking of the transits.`;

export const TRAVEL_PLANNER_FULL_REPORT_PROMPT = `As a travel astrologer, evaluate this month for travel using the data given: the transit tables, the Moon Void-of-Course periods, the Mercury retrograde windows, the house ingresses (when the birth time is known), and the Moon phases.

Weigh:
- hard transits from Mercury, Venus, the Sun, Mars, Saturn, and Uranus to natal personal planets or angles;
- helpful Jupiter and Venus transits;
- Moon Void-of-Course periods;
- ingresses into the 3rd house (short trips) and the 9th house (long-distance travel), when the birth time is known;
- New and Full Moons.

Output:
Best Travel Windows: date ranges with the reasons for each.
Avoid Travel Periods: date ranges with the reasons for each.
Monthly summary: name the best departure dates, the best cluster of dates, and the second-best cluster.

Finally, invite me to give my exact flight dates and times for a closer look.`;

export const MOON_VOC_FULL_REPORT_PROMPT = `Using this dataset of Moon Void-of-Course periods for the month, offer me these output formats:

1. A downloadable calendar file in ICS format with each Void-of-Course period as an event, properly formatted for import into Google Calendar, Apple Calendar, and Outlook.
2. A one-page PDF month grid showing the Void-of-Course times only.
3. A spreadsheet-ready monthly dashboard of the Void-of-Course periods.

Ask which output I want (ICS, PDF, or Sheets). Then generate only the selected output.`;

export const MERCURY_RETRO_FULL_REPORT_PROMPT =
  'Given this dataset of Mercury Retrograde periods for the year, ask me if I want the following: A downloadable ICS calendar file adding a Mercury Retrograde full-day event to each day during the Mercury Retrograde periods. The file should be properly formatted for import into Google Calendar, Apple Calendar, and Outlook.';

const BITCOIN_OPENING = `${RULE}

Prepare a report on Bitcoin's recent and anticipated price movements for {date} based on the following:

DATA:
1. The Bitcoin Genesis Chart: the foundational astrological signature of Bitcoin.
2. The Exact Transits: short-term influences on the Genesis Chart.
3. The Long-Term Transits: longer themes from slow-moving planets.
4. The Mundane Aspects: collective market sentiment.`;

const BITCOIN_SCENARIOS = `   - BULL CASE: the most favourable outcome, its likelihood, and the astrological factors behind it.
   - BASE CASE: the most likely outcome, its likelihood, and the astrological factors behind it.
   - BEAR CASE: the least favourable outcome, its likelihood, and the astrological factors behind it.`;

export const BITCOIN_NEWS_FULL_REPORT_PROMPT_PAST = `${BITCOIN_OPENING}

INSTRUCTIONS:
1. For today or a past date, search the web for Bitcoin news for {date}.
2. Pay attention to macroeconomic indicators, technical analysis, and on-chain metrics.
3. List the news items that fit the astrological themes.
4. Give a probabilistic forecast for the next month and the next year in three scenarios:
${BITCOIN_SCENARIOS}`;

export const BITCOIN_NEWS_FULL_REPORT_PROMPT_FUTURE = `${BITCOIN_OPENING}

INSTRUCTIONS:
1. Give a probabilistic forecast for the next month (counted from {date}) and the next year in three scenarios:
${BITCOIN_SCENARIOS}`;

// ---- per-view pairing ----

export interface ViewPrompts {
  dataDescription: string;
  fullReportPrompt: string;
}

const pair = (dataDescription: string, fullReportPrompt: string): ViewPrompts =>
  Object.freeze({ dataDescription, fullReportPrompt });

// The dated views carry their past-date prompt; getFullReportPromptWithDate
// picks the form for a given date.
export const VIEW_PROMPTS: Readonly<Record<string, ViewPrompts>> = Object.freeze({
  'daily-planner': pair(DAILY_PLANNER_DATA_DESCRIPTION, DAILY_PLANNER_FULL_REPORT_PROMPT),
  'weekly-planner': pair(WEEKLY_PLANNER_DATA_DESCRIPTION, WEEKLY_PLANNER_FULL_REPORT_PROMPT),
  'quarterly-planner': pair(QUARTERLY_PLANNER_DATA_DESCRIPTION, QUARTERLY_PLANNER_FULL_REPORT_PROMPT),
  'travel-planner': pair(TRAVEL_PLANNER_DATA_DESCRIPTION, TRAVEL_PLANNER_FULL_REPORT_PROMPT),
  personality: pair(PERSONALITY_DATA_DESCRIPTION, PERSONALITY_FULL_REPORT_PROMPT),
  relationship: pair(RELATIONSHIP_DATA_DESCRIPTION, RELATIONSHIP_FULL_REPORT_PROMPT),
  'world-news': pair(WORLD_NEWS_DATA_DESCRIPTION, WORLD_NEWS_FULL_REPORT_PROMPT_PAST),
  'bitcoin-news': pair(BITCOIN_NEWS_DATA_DESCRIPTION, BITCOIN_NEWS_FULL_REPORT_PROMPT_PAST),
  'moon-voc': pair(MOON_VOC_DATA_DESCRIPTION, MOON_VOC_FULL_REPORT_PROMPT),
  'mercury-retro': pair(MERCURY_RETRO_DATA_DESCRIPTION, MERCURY_RETRO_FULL_REPORT_PROMPT),
});

/** The natal view's texts: without a birth time they ask for no angles or houses and claim none. */
export function personalityPrompts(timeUnknown: boolean): ViewPrompts {
  return timeUnknown
    ? pair(PERSONALITY_TIME_UNKNOWN_DATA_DESCRIPTION, PERSONALITY_TIME_UNKNOWN_FULL_REPORT_PROMPT)
    : VIEW_PROMPTS.personality;
}

const NO_PROMPTS: ViewPrompts = Object.freeze({ dataDescription: '', fullReportPrompt: '' });

/** The view's data description and full-report prompt; both empty for a view without them. */
export function getViewPrompts(viewKey: string): ViewPrompts {
  return Object.hasOwn(VIEW_PROMPTS, viewKey) ? VIEW_PROMPTS[viewKey] : NO_PROMPTS;
}

const DATED_PROMPTS: Readonly<Record<string, { past: string; future: string }>> = Object.freeze({
  'world-news': { past: WORLD_NEWS_FULL_REPORT_PROMPT_PAST, future: WORLD_NEWS_FULL_REPORT_PROMPT_FUTURE },
  'bitcoin-news': { past: BITCOIN_NEWS_FULL_REPORT_PROMPT_PAST, future: BITCOIN_NEWS_FULL_REPORT_PROMPT_FUTURE },
});

// Local midnight of a "YYYY-MM-DD" date; NaN for text of another form.
function localMidnight(date: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime() : NaN;
}

/**
 * The view's full-report prompt for a date ("YYYY-MM-DD"). The news views
 * take their future form for a date after today (both compared at local
 * midnight, so the user's own calendar decides), else their past form, with
 * the date put in place of every "{date}". Other views ignore the date.
 */
export function getFullReportPromptWithDate(viewKey: string, date?: string | null): string {
  const forms = Object.hasOwn(DATED_PROMPTS, viewKey) ? DATED_PROMPTS[viewKey] : undefined;
  if (!date || !forms) return getViewPrompts(viewKey).fullReportPrompt;
  const now = new Date();
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  // A date that cannot be read is not known to lie ahead, so it keeps the past form.
  const prompt = localMidnight(date) > today ? forms.future : forms.past;
  return prompt.replaceAll('{date}', date);
}
