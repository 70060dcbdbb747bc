#!/usr/bin/env python3
"""A small NMDC hub for trying the bridge by hand with real DC clients.

It keeps a user list, passes main chat to everyone, private messages ($To:) to
their addressee only, and takes operator lines on a control port (one per line):
  say TEXT              the hub's own bot line ("<HUBBOT> TEXT") to everyone
  kick NICK REASON      the usual kick notice in main chat, then closes NICK
  move NICK HOST:PORT   $ForceMove to NICK, then closes it
  raw BYTES             BYTES to everyone as they are
Bytes pass as they come: the hub has no encoding of its own; its name is
given in the clients' encoding with --name-hex when it is not ASCII.
"""
import argparse
import asyncio

HUBBOT = b"Hub-Security"


class Hub:
    def __init__(self, name, passwords):
        self.name = name
        self.passwords = passwords
        self.users = {}  # nick bytes -> (writer, MyINFO bytes)
        self.no_hello = set()  # writers that asked for $MyINFO in place of $Hello on arrivals

    def send(self, writer, data):
        if not writer.is_closing():
            writer.write(data)

    def broadcast(self, data, but=None):
        for nick, (writer, _) in list(self.users.items()):
            if nick != but:
                self.send(writer, data)

    async def serve_client(self, reader, writer):
        nick = None
        self.send(writer, b"$Lock EXTENDEDPROTOCOL_labhub Pk=labhub|$HubName " + self.name + b"|")
        waiting_password = None
        try:
            while True:
                try:
                    command = await reader.readuntil(b"|")
                except asyncio.IncompleteReadError:
                    break
                command = command[:-1]
                if command.startswith(b"$Supports ") and b"NoHello" in command.split(b" "):
                    self.no_hello.add(writer)
                elif command.startswith(b"$ValidateNick "):
                    wanted = command[len(b"$ValidateNick "):]
                    if wanted in self.users or wanted == HUBBOT:
                        self.send(writer, b"$ValidateDenide " + wanted + b"|")
                        continue
                    if wanted in self.passwords:
                        waiting_password = wanted
                        self.send(writer, b"$GetPass|")
                        continue
                    nick = self.log_in(wanted, writer)
                elif command.startswith(b"$MyPass ") and waiting_password:
                    if command[len(b"$MyPass "):] != self.passwords[waiting_password]:
                        self.send(writer, b"$BadPass|")
                        break
                    nick = self.log_in(waiting_password, writer, operator=True)
                elif nick is None:
                    continue
                elif command.startswith(b"$MyINFO $ALL "):
                    self.users[nick] = (writer, command + b"|")
                    self.broadcast(command + b"|")
                elif command.startswith(b"$GetNickList"):
                    self.send(writer, b"$NickList " + b"$$".join([HUBBOT, *self.users]) + b"$$|")
                    self.send(writer, b"$OpList " + HUBBOT + b"$$|")
                    for _, info in list(self.users.values()):
                        if info:
                            self.send(writer, info)
                elif command.startswith(b"<" + nick + b"> "):
                    self.broadcast(command + b"|")
                elif command.startswith(b"$To: "):
                    target = command[len(b"$To: "):].split(b" ", 1)[0]
                    if target in self.users:
                        self.send(self.users[target][0], command + b"|")
                await writer.drain()
        except ConnectionError:
            pass
        finally:
            if nick is not None and self.users.get(nick, (None,))[0] is writer:
                del self.users[nick]
                self.broadcast(b"$Quit " + nick + b"|")
            self.no_hello.discard(writer)
            writer.close()

    def log_in(self, nick, writer, operator=False):
        self.users[nick] = (writer, b"")
        self.send(writer, b"$Hello " + nick + b"|")
        for other, (other_writer, _) in list(self.users.items()):
            if other != nick and other_writer not in self.no_hello:
                self.send(other_writer, b"$Hello " + nick + b"|")
        if operator:
            self.broadcast(b"$OpList " + HUBBOT + b"$$" + nick + b"$$|")
        self.send(writer, b"<" + HUBBOT + b"> Welcome to the lab hub|")
        return nick

    async def serve_control(self, reader, writer):
        while line := await reader.readline():
            verb, _, rest = line.rstrip(b"\r\n").partition(b" ")
            if verb == b"say":
                self.broadcast(b"<" + HUBBOT + b"> " + rest + b"|")
            elif verb == b"raw":
                self.broadcast(rest)
            elif verb in (b"kick", b"move"):
                target, _, reason = rest.partition(b" ")
                if target in self.users:
                    victim = self.users[target][0]
                    if verb == b"kick":
                        self.broadcast(b"<" + HUBBOT + b"> is kicking " + target +
                                       b" because: " + reason + b"|")
                    else:
                        self.send(victim, b"$ForceMove " + reason + b"|")
                    await asyncio.sleep(0.2)
                    victim.close()
        writer.close()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--control-port", type=int, required=True)
    parser.add_argument("--name", default="Lab hub")
    parser.add_argument("--name-hex", help="the hub name as hex bytes (a name in a client encoding)")
    parser.add_argument("--password", action="append", default=[], metavar="NICK:PASSWORD",
                        help="a registered operator")
    arguments = parser.parse_args()
    name = bytes.fromhex(arguments.name_hex) if arguments.name_hex else arguments.name.encode()
    passwords = dict(entry.encode().split(b":", 1) for entry in arguments.password)
    hub = Hub(name, passwords)
    clients = await asyncio.start_server(hub.serve_client, "127.0.0.1", arguments.port)
    control = await asyncio.start_server(hub.serve_control, "127.0.0.1", arguments.control_port)
    async with clients, control:
        await asyncio.gather(clients.serve_forever(), control.serve_forever())


if __name__ == "__main__":
    asyncio.run(main())
