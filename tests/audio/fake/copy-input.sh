#!/bin/sh
# Stands in for an encoder: writes its input unchanged to the file named first.
exec cat > "$1"
