#!/bin/sh
# An encoder that hangs without ever reading its input.
exec sleep 30
