/* A whole host: it starts the applet, asks how much room there is for an installation, and closes the applet.
 *
 *   cc host.c $(pkg-config --cflags --libs miravel) -o host && ./host
 */
#include <miravel/host.h>
#include <stdio.h>

/* Notifications and requests arrive here, on whichever thread has something to say. */
static const char* receive(const MessageStruct* message, MiravelReleaseFunction* release) {
  (void)release; /* Only a reply that must be freed needs it. */
  printf("<- %s %s\n", message->message, message->xmlData);
  return NULL;
}

static void command(const char* name, const char* arguments) {
  const MessageStruct message = {
      .version = MIRAVEL_MESSAGE_VERSION,
      .targetType = "Applet",
      .targetID = "Miravel",
      .targetVersion = "1.0",
      .targetInstanceID = "",
      .sourceID = "ExampleHost",
      .sourceVersion = "1.0",
      .sourceInstanceID = "",
      .message = name,
      .xmlData = arguments,
  };
  MiravelReleaseFunction release = NULL;
  const char* reply = processMessage(&message, &release);
  printf("%s: %s\n", name, reply);
  if (release) release(reply);
}

int main(void) {
  InitializationStructure callbacks = {.sendCallback = receive};
  if (initialize("<CommandLineArguments><appletID>Miravel</appletID></CommandLineArguments>", &callbacks) != 0)
    return 1;
  command("startApplet", "<vkmargs/>");
  command("getFreeDiskSpace", "<vkmargs><installpath>/opt</installpath></vkmargs>");
  command("closeApplet", "<vkmargs/>");
  return finalize("");
}
