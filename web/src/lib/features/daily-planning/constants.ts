/** Failed loads in a row after which the daily page stops loading on its own. */
export const MAX_RETRIES = 3;
