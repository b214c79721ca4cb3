// The one table of views. The navigation menus, the root layout and the chat
// all read it, so a view exists for the application once it has a row here.

export type Layout = 'single' | 'two-pane';

export interface Category {
  key: string;
  label: string;
}

export interface Feature {
  key: string;
  label: string;
  path: string;
  category: string | null;
  hasChatPane: boolean;
  layout: Layout;
  showInDropdown: boolean;
  showInOverflow: boolean;
}

export const categories: readonly Category[] = Object.freeze([
  { key: 'birth_data', label: 'Birth Data' },
  { key: 'insights', label: 'Insights' },
  { key: 'planners', label: 'Planners' },
  { key: 'financial', label: 'Financial' },
  { key: 'learn', label: 'Learn' },
]);

function view(key: string, label: string, path: string, category: string): Feature {
  return { key, label, path, category, hasChatPane: true, layout: 'two-pane', showInDropdown: true, showInOverflow: false };
}

function page(key: string, label: string, path: string, category: string | null, menus: 'dropdown' | 'overflow' | 'none'): Feature {
  return {
    key,
    label,
    path,
    category,
    hasChatPane: false,
    layout: 'single',
    showInDropdown: menus === 'dropdown',
    showInOverflow: menus === 'overflow',
  };
}

// The order is the order of every menu.
export const features: readonly Feature[] = Object.freeze([
  page('home', 'Home', '/', null, 'none'),
  page('enter-birth-data', 'Enter Birth Data', '/enter-birth-data', 'birth_data', 'dropdown'),
  page('edit-birth-data', 'Edit Birth Data', '/edit-birth-data', 'birth_data', 'dropdown'),
  view('personality', 'Personality', '/personality', 'insights'),
  view('relationship', 'Relationship', '/relationship', 'insights'),
  view('world-news', 'World News', '/world-news', 'insights'),
  view('daily-planner', 'Daily Planner', '/daily-planner', 'planners'),
  view('weekly-planner', 'Weekly Planner', '/weekly-planner', 'planners'),
  view('quarterly-planner', 'Quarterly Planner', '/quarterly-planner', 'planners'),
  view('travel-planner', 'Travel Planner', '/travel-planner', 'planners'),
  view('moon-voc', 'Moon VOC Planner', '/moon-voc', 'planners'),
  view('mercury-retro', 'Mercury Retro Planner', '/mercury-retro', 'planners'),
  view('bitcoin-news', 'Bitcoin News', '/bitcoin-news', 'financial'),
  view('learn-app', 'Learn About the App', '/learn-app', 'learn'),
  view('learn-astrology', 'Learn Astrology', '/learn-astrology', 'learn'),
  // "Help" opens the home page; a look-up by path finds `home` first.
  page('help', 'Help', '/', null, 'overflow'),
  page('ai-instructions', 'AI Custom Instructions', '/ai-instructions', null, 'overflow'),
  page('settings', 'Settings', '/settings', null, 'overflow'),
]);

/** The first feature at exactly this path (no query string), or undefined. */
export function getFeatureByPath(path: string): Feature | undefined {
  return features.find((f) => f.path === path);
}

/** The menu-listed features of one category. */
export function getFeaturesByCategory(category: string): Feature[] {
  return features.filter((f) => f.category === category && f.showInDropdown);
}

export function getMenuFeatures(): Feature[] {
  return features.filter((f) => f.showInDropdown);
}

export function getOverflowFeatures(): Feature[] {
  return features.filter((f) => f.showInOverflow);
}
