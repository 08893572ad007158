// The team-channel links come from the sports feature, which this build does
// not have yet; without it the team-streams overlay stays hidden. This is the
// one place that names it: once the feature is there,
//   import * as sportsFeature from '../../sports/index.js';
//   export const sports = sportsAdapter(sportsFeature);
// (sportsAdapter from ./teamStreams.js) turns the overlay on.
export const sports = null;
