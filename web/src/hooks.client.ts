// Runs once, before the client router loads the first page.
import type { ClientInit } from '@sveltejs/kit';
import { initializeBirthDataUI } from '$lib/features/birth-data/stores/birthDataStore';
import { settingsStore } from '$lib/features/settings/stores/settingsStore';

export const init: ClientInit = () => {
  // The start page's first screen waits for the people list (the welcome or
  // the cards) and the settings (the help banner). Each read crosses to the
  // shell and back, so both start here, while the page's code still loads;
  // the person chooser and the frame join them. Neither start throws: each
  // logs and shows its own failure.
  void initializeBirthDataUI().catch(() => {});
  void settingsStore.init();
};
