#!/usr/bin/env node
// @ts-check
// Starts the Google sign-in stand-in and the tutoring service stand-in on 127.0.0.1 and prints one
// ready line: "Sustitutos listos: google=<url> tutoria=<url>".
//
//   node standins/src/main.js [--google-port N] [--tutoring-port N] [--cors-any] [--auto-approve MODE] [--quiet]
//
// Ports come from the profile's "standins" record unless KORVIK_GOOGLE_PORT/KORVIK_TUTORING_PORT or the
// flags say otherwise (0 picks a free port).
import { isTruthy, loadProfile, parseFlags, portSetting } from './config.js';
import { corsPolicyFromEnv } from './http/cors.js';
import { createLogger } from './log.js';
import { stopOnSignals } from './lifecycle.js';
import { resolveAutoApprove } from './google/accounts.js';
import { createGoogleStandin } from './google/server.js';
import { createTutoringStandin } from './tutoring/server.js';
import { voiceSettingsFromEnv } from './tutoring/voice/settings.js';

async function main() {
  const flags = parseFlags(process.argv.slice(2));
  const env = process.env;
  const profile = loadProfile(env);
  const logger = createLogger('korvik_standins', { quiet: isTruthy(flags.quiet) });
  const cors = corsPolicyFromEnv(env, { anyOrigin: isTruthy(flags['cors-any']) });

  const google = createGoogleStandin({
    clientId: profile.google.clientId,
    clientSecret: profile.google.clientSecret,
    port: portSetting(flags['google-port'] ?? env.KORVIK_GOOGLE_PORT, profile.standins.googlePort, 'google-port'),
    cors,
    autoApprove: resolveAutoApprove(flags['auto-approve'] ?? env.KORVIK_GOOGLE_AUTO_APPROVE),
    logger: logger.child('google'),
  });
  const tutoring = createTutoringStandin({
    port: portSetting(
      flags['tutoring-port'] ?? env.KORVIK_TUTORING_PORT,
      profile.standins.tutoringPort,
      'tutoring-port',
    ),
    projectId: profile.firebase.projectId,
    cors,
    voiceSettings: voiceSettingsFromEnv(env),
    logger: logger.child('tutoria'),
  });

  stopOnSignals(
    async () => {
      await Promise.all([google.stop(), tutoring.stop()]);
    },
    { logger },
  );

  await google.start();
  await tutoring.start();
  process.stdout.write(`Sustitutos listos: google=${google.url} tutoria=${tutoring.url}\n`);
}

main().catch((err) => {
  process.stderr.write(`No se pudieron iniciar los sustitutos: ${err?.message ?? err}\n`);
  process.exit(1);
});
