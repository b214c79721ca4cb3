// Which build this is, fixed when the pages are built. The desktop build is
// the default; only VITE_PLATFORM=web selects the web build.
export type Platform = 'desktop' | 'web';

export const platform: Platform = import.meta.env.VITE_PLATFORM === 'web' ? 'web' : 'desktop';
export const isWeb = platform === 'web';
export const isDesktop = platform === 'desktop';
