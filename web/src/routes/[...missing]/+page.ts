// Every path outside the route table lands here. Without a route of its own
// the client router hands such a path back to the shell as a full page load,
// which restarts the application (its start-up events, the chat, every
// page's state); failing here shows the error page inside the frame instead.
import { error } from '@sveltejs/kit';
import type { PageLoad } from './$types';

export const load: PageLoad = () => {
  error(404, 'Not Found');
};
