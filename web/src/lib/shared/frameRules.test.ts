import { describe, expect, it } from 'vitest';
import { features, getFeatureByPath, getFeaturesByCategory, getMenuFeatures, getOverflowFeatures } from './featureRegistry';
import { NO_CONTEXT, arrangementFor, buildViewContext, startsNewConversation, viewNameForPath } from './frameRules';

describe('feature registry', () => {
  it('finds home, not help, at "/" and nothing for a query string or unknown path', () => {
    expect(getFeatureByPath('/')?.key).toBe('home');
    expect(getFeatureByPath('/settings?tab=ai')).toBeUndefined();
    expect(getFeatureByPath('/nowhere')).toBeUndefined();
  });

  it('offers each category its menu views in registry order', () => {
    expect(getFeaturesByCategory('planners').map((f) => f.path)).toEqual([
      '/daily-planner', '/weekly-planner', '/quarterly-planner', '/travel-planner', '/moon-voc', '/mercury-retro',
    ]);
    expect(getFeaturesByCategory('learn').map((f) => f.key)).toEqual(['learn-app', 'learn-astrology']);
    expect(getMenuFeatures().filter((f) => f.category !== 'birth_data')).toHaveLength(12);
    expect(getOverflowFeatures().map((f) => f.label)).toEqual(['Help', 'AI Custom Instructions', 'Settings']);
  });

  it('gives every two-pane view a chat pane and keys unique', () => {
    expect(new Set(features.map((f) => f.key)).size).toBe(features.length);
    for (const f of features) expect(f.layout === 'two-pane').toBe(f.hasChatPane);
  });
});

describe('view context and arrangement', () => {
  it.each([
    ['/personality', 'two-pane', { viewType: 'personality', viewData: 'x', viewLabel: 'Personality' }],
    ['/edit-birth-data', 'single', { viewType: 'edit-birth-data', viewData: 'x', viewLabel: 'Edit Birth Data' }],
    ['/nowhere', 'single', { viewType: 'unknown', viewData: 'x', viewLabel: 'View' }],
  ])('%s', (path, layout, context) => {
    const feature = getFeatureByPath(path);
    expect(arrangementFor(feature)).toBe(layout);
    expect(buildViewContext(feature, 'x')).toEqual(context);
  });

  it('hands the chat empty text when no view data was published', () => {
    expect(buildViewContext(undefined, null).viewData).toBe('');
  });
});

describe('new conversation rule', () => {
  const ctx = (pathname: string, personId: string | null, viewData: string) => ({ pathname, personId, viewData });
  it.each([
    ['never on the first evaluation', NO_CONTEXT, ctx('/personality', 'p1', ''), true, false],
    ['on a change of view', ctx('/personality', 'p1', 'a'), ctx('/relationship', 'p1', 'a'), true, true],
    ['on a change of person', ctx('/personality', 'p1', 'a'), ctx('/personality', 'p2', 'a'), true, true],
    ['on new, non-empty data', ctx('/personality', 'p1', 'a'), ctx('/personality', 'p1', 'b'), true, true],
    ['not when the data is only cleared', ctx('/personality', 'p1', 'a'), ctx('/personality', 'p1', ''), true, false],
    ['not on a view without chat', ctx('/personality', 'p1', 'a'), ctx('/settings', 'p1', 'a'), false, false],
    ['not when nothing changed', ctx('/personality', 'p1', 'a'), ctx('/personality', 'p1', 'a'), true, false],
    ['with a person but no path before', ctx('', 'p1', ''), ctx('/personality', 'p1', ''), true, true],
  ])('%s', (_name, previous, current, chat, expected) => {
    expect(startsNewConversation(previous, current, chat)).toBe(expected);
  });
});

describe('view_loaded names', () => {
  it.each([
    ['/', 'home'],
    ['/settings', 'settings'],
    ['/moon-voc', 'moon-voc'],
  ])('%s → %s', (path, name) => expect(viewNameForPath(path)).toBe(name));
});
