import adapter from '@sveltejs/adapter-static';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  kit: {
    // One page, index.html, for every route: the shell answers unknown
    // paths with it and the client router takes over.
    adapter: adapter({ fallback: 'index.html' }),
    // The shell adds a strict Content-Security-Policy; SvelteKit hashes its
    // inline start-up script so the policy can allow exactly that script.
    csp: { mode: 'hash', directives: { 'script-src': ['self'] } },
  },
};

export default config;
