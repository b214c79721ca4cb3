// The help content of the page now shown; each route sets it and clears it.
import type { Component } from 'svelte';
import { writable } from 'svelte/store';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export const HelpComponent = writable<Component<any> | null>(null);
