// A single-page application: everything renders in the webview.
export const ssr = false;
export const prerender = false;
